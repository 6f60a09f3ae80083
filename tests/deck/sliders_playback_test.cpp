// The level, position and pan sliders on a real tape, heard through the test
// sound server.
#include <gtest/gtest.h>

#include "deck_test.h"
#include "tape_listening.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

class SlidersPlayback : public testing::Test {
protected:
    void SetUp() override { resetDeckToStartState(); }
    void TearDown() override {
        BASS_ChannelPause(channel);
        resetDeckToStartState();
    }

    void playTone(const ToneSpec& spec) {
        ASSERT_TRUE(writeTone(dir_.path("tone.wav"), spec));
        deck().OpenTape(dir_.path("tone.wav"), "tone.wav");
        ASSERT_EQ(deck().WxStatusBar1->GetStatusText(0), "tone.wav");
        wxCommandEvent event(wxEVT_BUTTON);
        deck().WxButton1Click(event);
    }

    TempDir dir_;
};

TEST_F(SlidersPlayback, LevelScalesWhatIsHeard) {
    playTone(ToneSpec{.seconds = 2.0});
    const double full = heardFor(300ms).loudest();
    ASSERT_GT(full, kHeard);

    scrollSlider(deck().WxSlider1, 50);
    EXPECT_NEAR(heardFor(300ms).loudest() / full, 0.5, 0.05);

    scrollSlider(deck().WxSlider1, 0);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_LT(heardFor(300ms).loudest(), kSilent);
}

TEST_F(SlidersPlayback, PanMovesTheToneBetweenTheSides) {
    playTone(ToneSpec{.seconds = 2.0});
    scrollSlider(deck().PanSlider, -100);
    Heard heard = heardFor(300ms);
    EXPECT_GT(heard.left, kHeard);
    EXPECT_LT(heard.right, kSilent);

    scrollSlider(deck().PanSlider, 100);
    heard = heardFor(300ms);
    EXPECT_LT(heard.left, kSilent);
    EXPECT_GT(heard.right, kHeard);
}

// Over four minutes of stereo tape: percent times length no longer fits in 32 bits.
TEST_F(SlidersPlayback, PositionSeeksToWholePercentOfALongTape) {
    playTone(ToneSpec{.seconds = 250.0, .rate = 8000});
    BASS_ChannelPause(channel);
    const QWORD length = BASS_ChannelGetLength(sam, BASS_POS_BYTE);
    ASSERT_GT(length, QWORD{0xFFFFFFFF} / 100);
    ASSERT_NE(length, BASS_FAILED_POSITION);

    for (int percent : {0, 1, 50, 99}) {
        SCOPED_TRACE(percent);
        scrollSlider(deck().TapeSlider, percent);
        const QWORD target = QWORD(percent) * length / 100;
        // The layer may round a seek down to a whole frame (4 bytes).
        EXPECT_LE(positionOf(channel), target);
        EXPECT_GE(positionOf(channel) + 4, target);
    }
}

}  // namespace
