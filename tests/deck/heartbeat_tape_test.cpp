// The heartbeat's position display with a real tape in the deck.
#include <gtest/gtest.h>

#include "deck_test.h"
#include "tape_files.h"

using namespace std::chrono_literals;
using namespace spoolwave;

class HeartbeatWithTape : public testing::Test {
protected:
    void SetUp() override {
        resetDeckToStartState();
        ASSERT_TRUE(writeTone(dir_.path("tape.wav"), ToneSpec{.seconds = 20.0}));  // 1 % = 200 ms
        deck().OpenTape(dir_.path("tape.wav"), "tape.wav");
        ASSERT_NE(channel, 0u) << "the tape did not load";
    }
    void TearDown() override {
        wxCommandEvent click;
        deck().WxButton2Click(click);
        resetDeckToStartState();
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
    EXPECT_TRUE(pumpUntil([] { return deck().TapeSlider->GetValue() == 42; }, 2s));
    pumpFor(50ms);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
}

TEST_F(HeartbeatWithTape, PausedAt57StaysAt57AndLeavesTheStatus) {
    standAt(57);
    deck().WxStatusBar1->SetStatusText("Paused", 1);
    EXPECT_TRUE(pumpUntil([] { return deck().TapeSlider->GetValue() == 57; }, 2s));
    pumpFor(100ms);
    EXPECT_EQ(deck().TapeSlider->GetValue(), 57);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Paused");
}

TEST_F(HeartbeatWithTape, StoppedAtItsStartShowsStopped) {
    standAt(57);
    BASS_ChannelPlay(channel, 0);
    wxCommandEvent click;
    deck().WxButton2Click(click);  // paused at byte 0
    deck().WxStatusBar1->SetStatusText("Paused", 1);
    EXPECT_TRUE(pumpUntil([] { return deck().TapeSlider->GetValue() == 0; }, 2s));
    EXPECT_TRUE(pumpUntil([] { return deck().WxStatusBar1->GetStatusText(1) == "Stopped"; }, 2s));
}
