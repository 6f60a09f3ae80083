// Envelopes on a real tape, driven by the real timers and the heartbeat, and
// heard in a recording of the sound server's monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "deck_colours.h"
#include "key_events.h"
#include "monitor_recording.h"
#include "tape_files.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kRate = 44100;
constexpr std::size_t kWindow = kRate / 50;  // 20 ms
constexpr double kSilent = 0.002;
constexpr double kLoud = 0.1;  // a tone of amplitude 0.5 at full level is about 0.35

std::size_t windowsOf(std::chrono::milliseconds span) {
    return static_cast<std::size_t>(span.count()) * kRate / 1000 / kWindow;
}

class EnvelopeHeard : public testing::Test {
protected:
    void SetUp() override { resetDeckToStartState(); }
    void TearDown() override {
        wxCommandEvent click;
        deck().WxButton2Click(click);
        resetDeckToStartState();
    }
    // Loads a tone of the given length at full level, in loop or once mode.
    void loadTone(double seconds, bool onceMode) {
        deck().WxToggleButton1->SetValue(onceMode);
        deck().WxSlider1->SetValue(100);
        ToneSpec spec;
        spec.seconds = seconds;
        ASSERT_TRUE(writeTone(dir_.path("tone.wav"), spec));
        deck().OpenTape(dir_.path("tone.wav"), "tone.wav");
        ASSERT_EQ(deck().WxStatusBar1->GetStatusText(0), "tone.wav") << "is the sound server up?";
    }
    void play() {
        wxCommandEvent click;
        deck().WxButton1Click(click);
        ASSERT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    }

    TempDir dir_;
};

TEST_F(EnvelopeHeard, AFadeOutIsAFallingLevel) {
    ASSERT_NO_FATAL_FAILURE(loadTone(2.0, false));
    ASSERT_NO_FATAL_FAILURE(play());
    MonitorRecording recording;
    ASSERT_TRUE(recording.ok());
    pumpFor(300ms);
    pressKeys("RZ");  // 10 ms per step: 100 steps
    const std::size_t fadeStart = recording.frames();
    ASSERT_TRUE(pumpUntil([] { return what == "d"; }, 10s));
    EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
    pumpFor(300ms);
    const std::vector<double> levels = rmsWindows(recording.stop(), kWindow);

    // Under load the sound server may drop out for a moment, which only ever
    // lowers a window; the loudest window of each block still tells the level.
    const std::size_t first = fadeStart / kWindow;
    ASSERT_GT(levels.size(), first + 20);
    const double before = *std::max_element(levels.begin() + first - 5, levels.begin() + first);
    EXPECT_GT(before, kLoud);
    EXPECT_LT(levels.back(), kSilent);
    constexpr std::size_t kBlock = 10;  // 200 ms
    double previous = before;
    for (std::size_t block = first; block + kBlock <= levels.size(); block += kBlock) {
        const double loudest = *std::max_element(levels.begin() + block, levels.begin() + block + kBlock);
        EXPECT_LE(loudest, previous + 0.01) << "block from window " << block;
        previous = loudest;
    }
    // It passes through the levels between, not in one drop.
    const auto between = std::count_if(levels.begin() + first, levels.end(),
                                       [&](double level) { return level > 0.3 * before && level < 0.7 * before; });
    EXPECT_GE(between, 5);
}

TEST_F(EnvelopeHeard, ALoopStartMuteFallsSilentAtTheWrap) {
    ASSERT_NO_FATAL_FAILURE(loadTone(1.0, false));
    ASSERT_NO_FATAL_FAILURE(play());
    ASSERT_TRUE(pumpUntil([] { return deck().TapeSlider->GetValue() >= 40; }, 3s));
    ASSERT_LE(deck().TapeSlider->GetValue(), 60);
    MonitorRecording recording;
    ASSERT_TRUE(recording.ok());
    pressKey('J');
    EXPECT_EQ(what, "jj");
    EXPECT_EQ(deck().GetBackgroundColour(), kArmedColour);
    const std::size_t armed = recording.frames();

    int positionAtMute = -1;
    ASSERT_TRUE(pumpUntil([&] {
        if (what != "d")
            return false;
        positionAtMute = deck().TapeSlider->GetValue();
        return true;
    }, 3s));
    EXPECT_LE(positionAtMute, 4);
    EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
    EXPECT_EQ(deck().GetBackgroundColour(), kMuteColour);
    EXPECT_EQ(vol, 100.0f);
    EXPECT_EQ(check_vol, 100.0f);
    pumpFor(400ms);
    const std::vector<double> levels = rmsWindows(recording.stop(), kWindow);

    // Sound runs on from the arming to the wrap (some 0.4 to 0.6 s), then silence.
    const std::size_t from = armed / kWindow;
    std::size_t lastLoud = from;
    for (std::size_t i = from; i < levels.size(); ++i)
        if (levels[i] > kLoud)
            lastLoud = i;
    EXPECT_GE(lastLoud - from + 1, windowsOf(300ms));
    EXPECT_LE(lastLoud - from + 1, windowsOf(800ms));
    const auto loud = std::count_if(levels.begin() + from, levels.begin() + lastLoud + 1,
                                    [](double level) { return level > kLoud; });
    EXPECT_GE(loud * 10, static_cast<long>(lastLoud - from + 1) * 9);  // a drop-out may cost a window
    for (std::size_t i = lastLoud + 2; i < levels.size(); ++i)
        EXPECT_LT(levels[i], kSilent) << "window " << i;
}

TEST_F(EnvelopeHeard, OnePassInLoopModeIsHeardOnce) {
    ASSERT_NO_FATAL_FAILURE(loadTone(1.0, false));
    ASSERT_NO_FATAL_FAILURE(play());
    pressKey('M');
    ASSERT_TRUE(pumpUntil([] { return deck().TapeSlider->GetValue() >= 40; }, 3s));
    MonitorRecording recording;
    ASSERT_TRUE(recording.ok());
    pressKey('K');
    EXPECT_EQ(deck().GetBackgroundColour(), kOnePassColour);
    ASSERT_TRUE(pumpUntil([] { return what == "kk"; }, 3s));
    EXPECT_EQ(deck().GetBackgroundColour(), kOnePassColour);
    EXPECT_EQ(deck().WxSlider1->GetValue(), 100);
    ASSERT_TRUE(pumpUntil([] { return what == "d"; }, 3s));
    EXPECT_GE(deck().TapeSlider->GetValue(), 96);
    EXPECT_EQ(deck().GetBackgroundColour(), kMuteColour);
    EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
    pumpFor(400ms);
    const std::vector<double> levels = rmsWindows(recording.stop(), kWindow);

    // One pass of a second, less the last 4 % or so, from the first loud window to the last.
    std::size_t firstLoud = levels.size(), lastLoud = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] > kLoud) {
            firstLoud = std::min(firstLoud, i);
            lastLoud = i;
        }
    }
    ASSERT_LT(firstLoud, levels.size());
    EXPECT_GE(lastLoud - firstLoud + 1, windowsOf(800ms));
    EXPECT_LE(lastLoud - firstLoud + 1, windowsOf(1050ms));
    EXPECT_LT(levels.front(), kSilent);
    EXPECT_LT(levels.back(), kSilent);
}

// A seed for the deck's random draws (first pause, then colour and pause for
// each pass) that makes the pauses after two passes short but audible.
unsigned seedForShortPauses(int passMs) {
    for (unsigned seed = 1; seed < 10'000'000; ++seed) {
        srand(seed);
        const int first = rand() % 1000 + 1;
        rand();
        const int pause1 = rand() % 20000 + 1;
        rand();
        const int pause2 = rand() % 20000 + 1;
        auto fits = [&](int pause) { return pause >= passMs + 300 && pause <= passMs + 900; };
        if (first <= 300 && fits(pause1) && fits(pause2))
            return seed;
    }
    return 0;
}

TEST_F(EnvelopeHeard, RandomPlaysPassesAreSeparatedBySilences) {
    ASSERT_NO_FATAL_FAILURE(loadTone(0.3, false));
    const unsigned seed = seedForShortPauses(300);
    ASSERT_NE(seed, 0u);
    MonitorRecording recording;
    ASSERT_TRUE(recording.ok());
    srand(seed);
    pressKey('U');
    EXPECT_TRUE(deck().WxToggleButton1->GetValue());
    EXPECT_EQ(deck().VolText->GetLabel(), "random play");

    int starts = 0;
    bool wasPlaying = false;
    ASSERT_TRUE(pumpUntil([&] {
        const bool playing = BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING;
        if (playing && !wasPlaying) {
            ++starts;
            EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing") << "pass " << starts;
        }
        wasPlaying = playing;
        return starts == 3 && !playing;
    }, 10s));
    pressKey('U');  // no fourth pass: its pause was not chosen short
    EXPECT_FALSE(deck().FadeOutTimer->IsRunning());
    pumpFor(200ms);
    const std::vector<double> levels = rmsWindows(recording.stop(), kWindow);

    // Three runs of sound, each about a pass long, apart by silences of 100 ms
    // or more (a shorter gap would be a drop-out of the sound server).
    struct Run {
        std::size_t first, last;
    };
    std::vector<Run> runs;
    std::size_t silence = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] > kLoud) {
            if (runs.empty() || silence >= windowsOf(100ms))
                runs.push_back({i, i});
            runs.back().last = i;
            silence = 0;
        } else if (levels[i] < kSilent) {
            ++silence;
        }
    }
    ASSERT_EQ(runs.size(), 3u);
    for (const Run& run : runs) {
        EXPECT_GE(run.last - run.first + 1, windowsOf(240ms));
        EXPECT_LE(run.last - run.first + 1, windowsOf(340ms));
    }
}

}  // namespace
