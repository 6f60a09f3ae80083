// A deck on a private PipeWire, through its PulseAudio service and through
// its JACK library: it is heard, counts the underruns of a deck held still,
// says so when the server is killed, and is heard again once the server runs
// again, without being restarted.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "deck_driver_process.h"
#include "monitor_recording.h"
#include "private_pipewire.h"
#include "tape_files.h"
#include "wait.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Service {
    const char* name;
    EnvChanges (PrivatePipeWire::*env)() const;
    const char* audio;
    std::vector<std::string> wrapper;
};

TEST(PipeWire, ADeckIsHeardSaysItsServerIsLostAndIsHeardAgainOnceItIsBack) {
    TempDir dir;
    const std::string tape = dir.path("tone.wav");
    ASSERT_TRUE(writeTone(tape, ToneSpec{.seconds = 1.0}));
    const Service services[] = {
        {"pipewire-pulse", &PrivatePipeWire::pulseEnv, "--audio=pulse", {}},
        {"pw-jack", &PrivatePipeWire::jackEnv, "--audio=jack", {"/usr/bin/pw-jack"}},
    };
    for (const Service& service : services) {
        SCOPED_TRACE(service.name);
        PrivatePipeWire pipewire;
        ASSERT_TRUE(pipewire.ready()) << "PipeWire did not come up";
        setenv("PULSE_SERVER", pipewire.pulseEnv().at("PULSE_SERVER")->c_str(), 1);
        const std::string stderrPath = dir.path(std::string(service.name) + ".stderr");
        DeckDriverProcess deck({.env = (pipewire.*service.env)(),
                                .stderrPath = stderrPath,
                                .args = {service.audio},
                                .wrapper = service.wrapper});
        ASSERT_TRUE(deck.ready());
        ASSERT_TRUE(deck.command("load " + tape));
        ASSERT_TRUE(deck.command("play"));
        ASSERT_TRUE(heardWithin(10s)) << fileText(stderrPath);

        // Held still for 300 ms (several periods of the graph), the deck
        // misses them, and counts it.
        const std::string before = deck.state()["underruns"];
        kill(deck.pid(), SIGSTOP);
        std::this_thread::sleep_for(300ms);
        kill(deck.pid(), SIGCONT);
        EXPECT_TRUE(waitFor([&] { return deck.state()["underruns"] != before; }, 5s)) << "no underrun counted";

        pipewire.kill();
        EXPECT_TRUE(waitFor([&] { return deck.state()["name"] == "Sound_server_lost"; }, 10s))
            << "the loss went unnoticed\n" << fileText(stderrPath);

        pipewire.start();
        ASSERT_TRUE(pipewire.ready()) << "PipeWire did not come up again";
        const Clock::time_point back = Clock::now();
        EXPECT_TRUE(waitFor([&] { return deck.state()["notice"] == "0"; }, 10s)) << fileText(stderrPath);
        EXPECT_EQ(deck.state()["status"], "Playing");
        EXPECT_TRUE(heardWithin(10s)) << "not heard again\n" << fileText(stderrPath);
        std::printf("%s: heard again %lld ms after the server was ready again\n", service.name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - back).count()));
        EXPECT_NE(fileText(stderrPath).find("is back: the deck plays on"), std::string::npos) << fileText(stderrPath);
        unsetenv("PULSE_SERVER");
    }
}

}  // namespace
