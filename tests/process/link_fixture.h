// Each link test gets its own runtime directory, so its decks meet only each
// other; the sound server stays the one the test environment started.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "deck_driver_process.h"
#include "wait.h"
#include "private_sound_server.h"

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // What a test hears is only its own decks.
        ASSERT_TRUE(usePrivateSoundServer());
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime != nullptr && std::getenv("PULSE_SERVER") == nullptr)
            setenv("PULSE_SERVER", ("unix:" + std::string(runtime) + "/pulse/native").c_str(), 1);
        if (runtime != nullptr)
            m_savedRuntime = runtime;
        char pattern[] = "/tmp/spoolwave-link-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_runtime = pattern;
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }

    void TearDown() override {
        if (m_savedRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
        std::system(("rm -rf '" + m_runtime + "'").c_str());
    }

    std::string linkDir() const { return m_runtime + "/spoolwave"; }
    std::string servicePath() const { return linkDir() + "/4242"; }

    // Starts a deck and waits until its window is up.
    static void start(DeckDriverProcess& deck) { ASSERT_TRUE(deck.ready()) << "deck driver did not come up"; }

    // Master, then armed: a typical link between two fresh decks.
    static void makeMaster(DeckDriverProcess& deck) {
        ASSERT_TRUE(deck.command("master"));
        ASSERT_EQ(deck.state()["server"], "1");
    }
    static void arm(DeckDriverProcess& deck) {
        ASSERT_TRUE(deck.command("sync"));
        const auto s = deck.state();
        ASSERT_EQ(s.at("sync_button"), "...");
        ASSERT_EQ(s.at("sync"), "1");
    }

private:
    std::string m_runtime;
    std::string m_savedRuntime;
};
