// A sync deck whose master goes away while a start that the master's word
// armed still waits: the heartbeat lets go of the dead link and calls the
// start off. The deck links to its own service, so that one process holds
// both ends; the tape moves only as far as the test renders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "deck_test.h"
#include "loop_timing.h"
#include "rendered_sound.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

class HeartbeatWithLink : public testing::Test {
protected:
    void SetUp() override {
        // The link's socket lives in this test's own runtime directory.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntime_ = runtime;
        setenv("XDG_RUNTIME_DIR", runtime_.root().c_str(), 1);
        resetDeckToStartState();
        ASSERT_TRUE(writeTone(dir_.path("tape.wav"), ToneSpec{.seconds = 2.0}));
        deck().OpenTape(dir_.path("tape.wav"), "tape.wav");
        ASSERT_NE(channel, 0u) << "the tape did not load";
    }
    void TearDown() override {
        wxCommandEvent click;
        if (deck().m_client != nullptr)
            deck().WxButton4Click(click);
        if (deck().WxButton5->GetLabelText() == "Reset")
            deck().WxButton5Click2(click);
        deck().WxButton2Click(click);
        render(kRate / 10);
        resetDeckToStartState();
        if (savedRuntime_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    }

    TempDir dir_;
    TempDir runtime_;
    std::string savedRuntime_;
};

TEST_F(HeartbeatWithLink, AMasterThatGoesAwayCallsOffTheStartItsWordArmed) {
    wxCommandEvent click;
    deck().WxButton5Click2(click);
    ASSERT_EQ(deck().WxButton5->GetLabelText(), "Reset");
    deck().WxButton4Click(click);
    ASSERT_EQ(deck().WxButton4->GetLabelText(), "...");

    // The master's word: its next loop start is heard in 300 ms.
    const std::int64_t atNs = audio::engine()->output().nowNs() + 300'000'000;
    deck().PlayLoopAt(LoopStart{atNs, 2'000'000'000, std::nullopt});
    ASSERT_TRUE(audio::startWaiting(channel));

    deck().WxButton5Click2(click);  // Reset: the master closes its links and is gone
    EXPECT_TRUE(pumpUntil([] { return deck().WxButton4->GetLabelText() == "Sync"; }, 2s)) << "still armed";
    EXPECT_EQ(deck().m_client, nullptr);
    EXPECT_FALSE(audio::startWaiting(channel));
    EXPECT_TRUE(render(framesOf(600ms)).silent()) << "started on a gone master's loop start";
    EXPECT_NE(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
}

}  // namespace
