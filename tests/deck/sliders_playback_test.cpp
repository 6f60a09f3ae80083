// The level, position and pan sliders on a real tape, as rendered.
#include <gtest/gtest.h>

#include "deck_test.h"
#include "rendered_sound.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

class SlidersPlayback : public testing::Test {
protected:
    void SetUp() override { resetDeckToStartState(); }
    void TearDown() override {
        BASS_ChannelPause(channel);
        render(kRate / 10);
        resetDeckToStartState();
    }

    void playTone(const ToneSpec& spec) {
        ASSERT_TRUE(writeTone(dir_.path("tone.wav"), spec));
        ASSERT_TRUE(openTape(dir_.path("tone.wav"), "tone.wav"));
        ASSERT_EQ(deck().WxStatusBar1->GetStatusText(0), "tone.wav");
        tape_ = readTape(dir_.path("tone.wav"));
        wxCommandEvent event(wxEVT_BUTTON);
        deck().WxButton1Click(event);
    }
    // Renders a while after a change and checks the steady sound once the change's ramp is over.
    ::testing::AssertionResult playsAt(float left, float right) {
        const std::size_t from = positionOf(channel) / 4;
        const Rendered out = render(kRate / 10);
        return playsTape(out, rampFrames(), out.frames() - rampFrames(), tape_, from + rampFrames(), left, right);
    }

    TempDir dir_;
    TapeSamples tape_;
};

TEST_F(SlidersPlayback, LevelScalesWhatIsHeard) {
    playTone(ToneSpec{.seconds = 2.0});
    EXPECT_TRUE(playsAt(1.0f, 1.0f));
    scrollSlider(deck().WxSlider1, 50);
    EXPECT_TRUE(playsAt(0.5f, 0.5f));
    scrollSlider(deck().WxSlider1, 0);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(playsAt(0.0f, 0.0f));
}

TEST_F(SlidersPlayback, PanMovesTheToneBetweenTheSides) {
    playTone(ToneSpec{.seconds = 2.0});
    scrollSlider(deck().PanSlider, -100);
    EXPECT_TRUE(playsAt(1.0f, 0.0f));
    scrollSlider(deck().PanSlider, 50);
    EXPECT_TRUE(playsAt(0.5f, 1.0f));
    scrollSlider(deck().PanSlider, 100);
    EXPECT_TRUE(playsAt(0.0f, 1.0f));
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
