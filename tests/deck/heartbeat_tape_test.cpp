// The heartbeat's position display with a real tape in the deck. The tape
// moves only as far as the test renders, so each tick's reading is exact.
#include <gtest/gtest.h>

#include "deck_test.h"
#include "rendered_sound.h"

using namespace spoolwave;

class HeartbeatWithTape : public testing::Test {
protected:
    void SetUp() override {
        resetDeckToStartState();
        ASSERT_TRUE(writeTone(dir_.path("tape.wav"), ToneSpec{.seconds = 20.0}));  // 1 % = 200 ms
        ASSERT_TRUE(openTape(dir_.path("tape.wav"), "tape.wav"));
        ASSERT_NE(channel, 0u) << "the tape did not load";
    }
    void TearDown() override {
        wxCommandEvent click;
        deck().WxButton2Click(click);
        render(kRate / 10);
        resetDeckToStartState();
    }

    static void beat() {
        wxTimerEvent event(*deck().WxTimer1);
        deck().WxTimer1Timer(event);
    }
    void standAt(int percent) {
        BASS_ChannelSetPosition(channel, BASS_ChannelGetLength(sam, BASS_POS_BYTE) * percent / 100 / 4 * 4,
                                BASS_POS_BYTE);
    }

    TempDir dir_;
};

TEST_F(HeartbeatWithTape, PlayingAt42ShowsIt42AndLeavesTheStatus) {
    standAt(42);
    BASS_ChannelPlay(channel, 0);
    deck().WxStatusBar1->SetStatusText("Playing", 1);
    beat();
    EXPECT_EQ(deck().TapeSlider->GetValue(), 42);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
    render(kRate);  // 1 % of this tape is 0.2 s
    beat();
    EXPECT_EQ(deck().TapeSlider->GetValue(), 47);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
}

TEST_F(HeartbeatWithTape, PausedAt57StaysAt57AndLeavesTheStatus) {
    standAt(57);
    deck().WxStatusBar1->SetStatusText("Paused", 1);
    render(kRate);
    beat();
    EXPECT_EQ(deck().TapeSlider->GetValue(), 57);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Paused");
}

TEST_F(HeartbeatWithTape, StoppedAtItsStartShowsStopped) {
    standAt(57);
    BASS_ChannelPlay(channel, 0);
    wxCommandEvent click;
    deck().WxButton2Click(click);  // paused at byte 0
    deck().WxStatusBar1->SetStatusText("Paused", 1);
    beat();
    EXPECT_EQ(deck().TapeSlider->GetValue(), 0);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Stopped");
}
