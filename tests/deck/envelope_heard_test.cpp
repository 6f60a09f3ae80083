// Envelopes on a real tape, as rendered: the test steps the heartbeat and the
// envelope timer itself, between blocks of one server period.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "deck_colours.h"
#include "key_events.h"
#include "rendered_sound.h"

using namespace spoolwave;

namespace {

constexpr std::size_t kPeriod = kRate / 100;

// As with every sound server, a frame is heard a while after it is rendered,
// so the deck sees a loop start only once the mix has passed it.
struct HeardAPeriodLate {
    HeardAPeriodLate() { spoolwave::audio::offlineOutput()->setLatency(kPeriod); }
    ~HeardAPeriodLate() { spoolwave::audio::offlineOutput()->setLatency(0); }
};

class EnvelopeHeard : public testing::Test {
protected:
    void SetUp() override {
        resetDeckToStartState();
        deck().WxTimer1->Stop();
    }
    void TearDown() override {
        wxCommandEvent click;
        deck().WxButton2Click(click);
        render(kRate / 10);
        deck().WxTimer1->Start(10, wxTIMER_CONTINUOUS);
        resetDeckToStartState();
    }
    // Loads a tone of the given length at full level, in loop or once mode.
    void loadTone(double seconds, bool onceMode) {
        deck().WxToggleButton1->SetValue(onceMode);
        deck().WxSlider1->SetValue(100);
        ASSERT_TRUE(writeTone(dir_.path("tone.wav"), ToneSpec{.seconds = seconds}));
        ASSERT_TRUE(openTape(dir_.path("tone.wav"), "tone.wav"));
        ASSERT_EQ(deck().WxStatusBar1->GetStatusText(0), "tone.wav");
        tape_ = readTape(dir_.path("tone.wav"));
    }
    void play() {
        wxCommandEvent click;
        deck().WxButton1Click(click);
        ASSERT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    }
    // One server period rendered, then what a heartbeat tick and an envelope
    // tick make of it. The timer is stopped so that only these ticks act.
    Rendered period() {
        const Rendered out = render(kPeriod);
        wxTimerEvent beat(*deck().WxTimer1);
        deck().WxTimer1Timer(beat);
        envelopeTick();
        return out;
    }
    // Presses keys as the performer would; the envelope timer they start is
    // then stepped by the test: it runs on, but too slowly to tick by itself.
    void press(const char* keys) {
        pressKeys(keys);
        if (deck().FadeOutTimer->IsRunning())
            deck().FadeOutTimer->Start(3'600'000, wxTIMER_CONTINUOUS);
    }
    // The tape frame rendered at frame 0 of the next block.
    std::size_t tapeFrame() const { return positionOf(channel) / 4; }

    TempDir dir_;
    TapeSamples tape_;
};

TEST_F(EnvelopeHeard, AFadeOutStepsTheLevelDownToSilence) {
    ASSERT_NO_FATAL_FAILURE(loadTone(2.0, false));
    ASSERT_NO_FATAL_FAILURE(play());
    render(kRate / 10);
    press("RZ");
    ASSERT_EQ(what, "f");
    for (int level = 99; level >= 0; --level) {
        envelopeTick();
        ASSERT_EQ(deck().WxSlider1->GetValue(), level);
        const std::size_t from = tapeFrame();
        const Rendered out = render(kPeriod);
        const float gain = static_cast<float>(level) / 100;
        ASSERT_TRUE(playsTape(out, rampFrames(), kPeriod - rampFrames(), tape_, from + rampFrames(), gain, gain))
            << "level " << level;
    }
    EXPECT_EQ(what, "d");
    EXPECT_TRUE(render(kRate / 10).silent());
}

// The tape begins with its loudest stretch; J mid-pass falls silent on the
// wrap's very frame, so not a sample of the next pass's start is heard.
TEST_F(EnvelopeHeard, ALoopStartMuteIsSilentFromTheNextPassesFirstFrame) {
    const HeardAPeriodLate lag;
    ASSERT_NO_FATAL_FAILURE(loadTone(1.0, false));
    ASSERT_NO_FATAL_FAILURE(play());
    render(tape_.frames() / 2);
    press("J");
    EXPECT_EQ(what, "jj");
    EXPECT_EQ(deck().GetBackgroundColour(), kArmedColour);

    Rendered heard;
    while (what != "d" && heard.frames() < 2 * tape_.frames()) {
        const Rendered out = period();
        heard.samples.insert(heard.samples.end(), out.samples.begin(), out.samples.end());
    }
    ASSERT_EQ(what, "d");
    EXPECT_LE(deck().TapeSlider->GetValue(), 4);
    EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
    EXPECT_EQ(deck().GetBackgroundColour(), kMuteColour);
    EXPECT_EQ(vol, 100.0f);
    EXPECT_EQ(check_vol, 100.0f);

    const std::size_t wrap = tape_.frames() - tape_.frames() / 2;
    EXPECT_TRUE(playsTape(heard, 0, wrap, tape_, tape_.frames() / 2)) << "the pass plays to its end";
    EXPECT_TRUE(heard.silent(wrap)) << "silent from the wrap's frame";
    EXPECT_TRUE(render(kRate / 10).silent());
}

// Muted, J waits for the loop start and brings the level back on its frame.
TEST_F(EnvelopeHeard, ALoopStartUnmuteIsHeardFromTheNextPassesFirstFrame) {
    const HeardAPeriodLate lag;
    ASSERT_NO_FATAL_FAILURE(loadTone(1.0, false));
    ASSERT_NO_FATAL_FAILURE(play());
    pressKey('M');
    render(tape_.frames() / 2);
    press("J");
    EXPECT_EQ(what, "j");

    Rendered heard;
    while (what != "d" && heard.frames() < 2 * tape_.frames()) {
        const Rendered out = period();
        heard.samples.insert(heard.samples.end(), out.samples.begin(), out.samples.end());
    }
    ASSERT_EQ(what, "d");
    EXPECT_EQ(deck().WxSlider1->GetValue(), 100);
    const std::size_t wrap = tape_.frames() - tape_.frames() / 2;
    EXPECT_TRUE(heard.rms(0, 0, wrap) == 0.0) << "muted up to the wrap";
    EXPECT_TRUE(playsTape(heard, wrap, heard.frames() - wrap, tape_, 0)) << "and at full level from its frame";
}

// Called off before the loop start, J changes nothing there.
TEST_F(EnvelopeHeard, ALoopStartUnmuteCalledOffStaysMuted) {
    ASSERT_NO_FATAL_FAILURE(loadTone(1.0, false));
    ASSERT_NO_FATAL_FAILURE(play());
    pressKey('M');
    render(tape_.frames() / 2);
    pressKeys("JJ");
    EXPECT_FALSE(deck().FadeOutTimer->IsRunning());
    EXPECT_TRUE(render(tape_.frames()).silent());
}

TEST_F(EnvelopeHeard, OnePassInLoopModeIsHeardOnce) {
    ASSERT_NO_FATAL_FAILURE(loadTone(1.0, false));
    ASSERT_NO_FATAL_FAILURE(play());
    pressKey('M');
    render(tape_.frames() / 2);
    press("K");
    EXPECT_EQ(deck().GetBackgroundColour(), kOnePassColour);

    Rendered heard;
    while (what != "kk" && heard.frames() < 2 * tape_.frames()) {
        const Rendered out = period();
        heard.samples.insert(heard.samples.end(), out.samples.begin(), out.samples.end());
    }
    ASSERT_EQ(what, "kk");
    EXPECT_TRUE(heard.silent()) << "muted until the loop start";
    EXPECT_EQ(deck().GetBackgroundColour(), kOnePassColour);
    EXPECT_EQ(deck().WxSlider1->GetValue(), 100);

    const std::size_t passStart = tapeFrame();
    Rendered pass;
    while (what != "d" && pass.frames() < 2 * tape_.frames()) {
        const Rendered out = period();
        pass.samples.insert(pass.samples.end(), out.samples.begin(), out.samples.end());
    }
    ASSERT_EQ(what, "d");
    EXPECT_GE(deck().TapeSlider->GetValue(), 96);
    EXPECT_EQ(deck().GetBackgroundColour(), kMuteColour);
    EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
    EXPECT_TRUE(playsTape(pass, rampFrames(), pass.frames() - rampFrames(), tape_, passStart + rampFrames()))
        << "the pass is heard at full level";
    EXPECT_GE(pass.frames(), tape_.frames() * 90 / 100);
    EXPECT_TRUE(render(kRate / 10).silent(rampFrames())) << "and muted again before the next";
}

// Each tick after a pass has ended starts the next one and draws the pause
// before the tick after it; the test ticks at once instead of waiting it out.
TEST_F(EnvelopeHeard, RandomPlayPlaysWholePassesAfterRandomPauses) {
    ASSERT_NO_FATAL_FAILURE(loadTone(0.3, false));
    constexpr unsigned kSeed = 7;
    srand(kSeed);
    const int firstPause = rand() % 1000 + 1;
    std::vector<std::pair<int, int>> greenAndPause;
    for (int pass = 0; pass < 3; ++pass) {
        const int green = 137 + rand() % 50;
        greenAndPause.emplace_back(green, rand() % 20000 + 1);
    }
    srand(kSeed);
    pressKey('U');
    EXPECT_TRUE(deck().WxToggleButton1->GetValue());
    EXPECT_EQ(deck().VolText->GetLabel(), "random play");
    EXPECT_EQ(deck().FadeOutTimer->GetInterval(), firstPause);
    deck().FadeOutTimer->Stop();

    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        envelopeTick();
        EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
        EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
        const auto [green, pause] = greenAndPause[static_cast<std::size_t>(pass - 1)];
        EXPECT_EQ(deck().GetBackgroundColour(), wxColour(0, static_cast<unsigned char>(green), 24));
        EXPECT_EQ(deck().FadeOutTimer->GetInterval(), pause);
        deck().FadeOutTimer->Stop();
        envelopeTick();  // while the pass plays, a tick does nothing
        EXPECT_EQ(deck().FadeOutTimer->GetInterval(), pause);
        const Rendered out = render(tape_.frames() + kRate / 10);
        EXPECT_TRUE(playsTape(out, 0, tape_.frames(), tape_, 0)) << "one whole pass from its start";
        EXPECT_TRUE(out.silent(tape_.frames()));
        EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    }
    deck().FadeOutTimer->Start(1000, wxTIMER_CONTINUOUS);
    pressKey('U');
    EXPECT_FALSE(deck().FadeOutTimer->IsRunning()) << "U again halts random play";
}

}  // namespace
