// One tick of the envelope engine at a time, called directly, with the
// position set on TapeSlider as the heartbeat would leave it.
#include <gtest/gtest.h>

#include <set>

#include "deck_colours.h"
#include "deck_test.h"

using namespace spoolwave;

namespace {

// Steps the envelope engine by hand: a test sets the level, mute mark, limits and tape position,
// arms a state code, calls envelopeTick() and checks the window and globals. The code in `what`
// picks what a tick does: "f" and "i" move the level, "j", "jj", "k" and "kk" wait for a position
// on TapeSlider, "u" restarts a stopped tape. All of this state is shared, so it is reset before
// each test and again between table rows. The timer must be running, since the tests check whether
// a tick stops it, but its own ticks need an event loop, which no test here runs.
class EnvelopeSteps : public testing::Test {
protected:
    void SetUp() override { resetDeckToStartState(); }

    // An envelope as a key leaves it: state set, timer running.
    void arm(const char* code, int interval = 500) {
        what = code;
        deck().FadeOutTimer->Start(interval, wxTIMER_CONTINUOUS);
    }
    // Slider and `vol` are set apart because they can differ: the slider holds whole numbers, and
    // a mute leaves it at 0 while `vol` keeps the level to return to.
    void setLevel(int slider, float level) {
        deck().WxSlider1->SetValue(slider);
        vol = level;
    }
};

struct FadeCase {
    const char* code;
    int start;
    int limit;
    // Counts the tick that ends the fade. From 30 to a limit of 29 that is 1, and also 1 from 0,
    // where no step is left to take.
    int ticksToEnd;
    int lastLevel;   // `vol` after the last tick counted
};

// A fade begun at the slider's end can go no further: it ends on its first
// tick, its texts cleared, and the level stays within the slider's range.
TEST_F(EnvelopeSteps, FadesStepByOneAndEndAtTheirLimitOrTheSlidersEnd) {
    // A fade-in from 70 with limit 80 ends after 10 ticks. With limit 50, already behind it, the
    // limit is never met and the fade runs the 30 ticks to 100.
    const FadeCase cases[] = {
        {"f", 30, 0, 30, 0},   {"f", 30, 50, 30, 0},   // a limit above the level is never met
        {"f", 30, 29, 1, 29},  {"f", 0, 0, 1, 0},      {"f", 0, 50, 1, 0},
        {"i", 70, 100, 30, 100}, {"i", 70, 80, 10, 80}, {"i", 70, 50, 30, 100},
        {"i", 100, 100, 1, 100}, {"i", 100, 200, 1, 100},
    };
    for (const FadeCase& c : cases) {
        resetDeckToStartState();
        const auto label = wxString::Format("%s from %i to %i", c.code, c.start, c.limit);
        setLevel(c.start, static_cast<float>(c.start));
        if (c.code[0] == 'f')
            fadeout_limit = c.limit;
        else
            fadein_limit = c.limit;
        arm(c.code);
        const int step = c.code[0] == 'f' ? -1 : 1;
        for (int i = 1; i <= c.ticksToEnd; ++i) {
            ASSERT_TRUE(deck().FadeOutTimer->IsRunning()) << label << " tick " << i;
            envelopeTick();
            // The last tick is left out because it clears both texts; its result is checked after
            // the loop. For "f" from 30, ticks 1 to 29 show 29 down to 1.
            if (i < c.ticksToEnd) {
                const int shown = c.start + step * i;
                EXPECT_EQ(deck().VolText->GetLabel(), wxString::Format("%i", shown)) << label << " tick " << i;
                EXPECT_EQ(deck().LimitText->GetLabel(), wxString::Format("%i", c.limit)) << label;
                EXPECT_EQ(deck().WxSlider1->GetValue(), shown) << label;
            }
        }
        // Exact comparison is fine here: whole numbers of this size have exact float values.
        EXPECT_EQ(vol, static_cast<float>(c.lastLevel)) << label;
        EXPECT_FALSE(deck().FadeOutTimer->IsRunning()) << label;
        EXPECT_EQ(what, "d") << label;
        EXPECT_EQ(deck().VolText->GetLabel(), "") << label;
        EXPECT_EQ(deck().LimitText->GetLabel(), "") << label;
    }
}

TEST_F(EnvelopeSteps, FadeOutStartsFromTheSliderNotFromTheStoredLevel) {
    setLevel(40, 37.5f);
    arm("f");
    envelopeTick();
    // 40 - 1 from the slider; a step from the stored level would have given 36.5.
    EXPECT_EQ(vol, 39.0f);
    EXPECT_EQ(deck().WxSlider1->GetValue(), 39);
}

TEST_F(EnvelopeSteps, FadeInEndsAMuteOnItsFirstTick) {
    for (bool onceMode : {false, true}) {
        resetDeckToStartState();
        deck().WxToggleButton1->SetValue(onceMode);
        setLevel(0, 60);
        // A mark other than 0 means muted, and holds the level from before the mute.
        check_vol = 60;
        deck().SetDeckBackground(kMuteColour);
        arm("i");
        envelopeTick();
        EXPECT_EQ(check_vol, 0.0f);
        EXPECT_EQ(deck().GetBackgroundColour(), onceMode ? kOnceColour : kLoopColour);
        // The fade rises from the muted slider's 0, not from the stored 60.
        EXPECT_EQ(deck().WxSlider1->GetValue(), 1);
        // Later ticks leave the colour alone.
        deck().SetDeckBackground(kArmedColour);
        // The mark is 0 by now, so this tick has no mute to end and must not repaint the
        // background.
        envelopeTick();
        EXPECT_EQ(deck().GetBackgroundColour(), kArmedColour);
    }
}

// What one tick of a polling state does at a given position and mute mark.
struct PollCase {
    const char* code;
    float checkVol;
    int position;
    // Once mode changes the colours: "k" turns to the once colour instead of the one-pass colour,
    // and "kk" ends in the once colour even though the level drops to 0.
    bool onceMode;
    // after the tick
    bool running;
    const char* code_after;
    int slider;
    // A tick that mutes copies `vol` here, hence 37.5 in those rows; one that unmutes leaves 0.
    float checkVolAfter;
    wxColour colour;
};

// The rows pin both edges: position 4 still counts as the loop start and 5 does not; 96 counts as
// the pass end and 95 does not. Muting sets the slider to 0, and unmuting sets it from `vol`,
// where 37.5 is cut to 37.
TEST_F(EnvelopeSteps, LoopStartAndOnePassStatesActOnlyAtTheirPositions) {
    const wxColour armed = kArmedColour;
    // `vol` is 37.5 and the slider 80 before each tick; an armed colour shows "untouched".
    const PollCase cases[] = {
        {"jj", 0, 50, false, true, "jj", 80, 0, armed},
        {"jj", 0, 5, false, true, "jj", 80, 0, armed},
        {"jj", 0, 4, false, false, "d", 0, 37.5f, kMuteColour},
        {"jj", 0, 0, true, false, "d", 0, 37.5f, kMuteColour},
        {"jj", 20, 50, false, false, "d", 80, 20, armed},          // already muted: disarms
        {"jj", 20, 3, false, false, "d", 0, 37.5f, kMuteColour},   // ...but still acts at the loop start
        {"j", 20, 50, false, true, "j", 80, 20, armed},
        {"j", 20, 4, false, false, "d", 37, 0, kLoopColour},
        {"j", 20, 1, true, false, "d", 37, 0, kOnceColour},
        {"j", 0, 50, false, false, "d", 80, 0, armed},             // nothing to unmute: disarms
        {"j", 0, 2, false, false, "d", 37, 0, kLoopColour},
        {"k", 20, 50, false, true, "k", 80, 20, armed},
        {"k", 20, 4, false, true, "kk", 37, 0, kOnePassColour},
        {"k", 20, 4, true, true, "kk", 37, 0, kOnceColour},
        {"kk", 0, 95, false, true, "kk", 80, 0, armed},
        {"kk", 0, 96, false, false, "d", 0, 37.5f, kMuteColour},
        {"kk", 0, 100, true, false, "d", 0, 37.5f, kOnceColour},
        {"d", 20, 0, false, true, "d", 80, 20, armed},
        {"r", 20, 0, false, true, "r", 80, 20, armed},
        {"jjj", 20, 0, false, true, "jjj", 80, 20, armed},
        {"J", 20, 0, false, true, "J", 80, 20, armed},
    };
    for (const PollCase& c : cases) {
        resetDeckToStartState();
        const auto label = wxString::Format("%s, mark %g, position %i, once %i", c.code, c.checkVol, c.position,
                                            c.onceMode);
        deck().WxToggleButton1->SetValue(c.onceMode);
        // Two different values show where a result came from: 37 was taken from `vol`, while 80
        // means the slider was not touched.
        setLevel(80, 37.5f);
        check_vol = c.checkVol;
        deck().TapeSlider->SetValue(c.position);
        deck().SetDeckBackground(armed);
        arm(c.code, 1);
        envelopeTick();
        // Only a tick that ends or disarms an envelope stops the timer. In the rows for "d", "r"
        // and the unknown codes it runs on.
        EXPECT_EQ(deck().FadeOutTimer->IsRunning(), c.running) << label;
        EXPECT_EQ(what, c.code_after) << label;
        EXPECT_EQ(deck().WxSlider1->GetValue(), c.slider) << label;
        EXPECT_EQ(check_vol, c.checkVolAfter) << label;
        EXPECT_EQ(vol, 37.5f) << label;
        EXPECT_EQ(deck().GetBackgroundColour(), c.colour) << label;
    }
}

TEST_F(EnvelopeSteps, OnePassIsHeardFromLoopStartToPassEnd) {
    setLevel(0, 70);
    check_vol = 70;
    arm("k", 1);
    // Position 99 comes while "k" still waits for the loop start, so it must not end anything. At
    // 4 the level opens and the code turns to "kk"; 20, 50 and 95 change nothing, and 96 mutes.
    for (int position : {60, 80, 99, 4, 20, 50, 95, 96}) {
        deck().TapeSlider->SetValue(position);
        envelopeTick();
        // Checked inside the loop, because the muted end state alone would not show that the pass
        // was ever heard.
        if (position == 4) {
            EXPECT_EQ(deck().WxSlider1->GetValue(), 70);
            EXPECT_EQ(what, "kk");
        }
    }
    EXPECT_EQ(what, "d");
    EXPECT_FALSE(deck().FadeOutTimer->IsRunning());
    EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
    EXPECT_EQ(check_vol, 70.0f);
    EXPECT_EQ(deck().GetBackgroundColour(), kMuteColour);
}

TEST_F(EnvelopeSteps, RandomPlayRestartsAStoppedTapeWithANewGreenAndPause) {
    deck().WxToggleButton1->SetValue(true);
    arm("u", 300);
    std::set<int> greens, pauses;
    for (int pass = 0; pass < 20; ++pass) {
        // Stands in for the heartbeat, which writes this word when a pass has ended.
        deck().WxStatusBar1->SetStatusText("Stopped", 1);
        envelopeTick();
        EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
        const wxColour colour = deck().GetBackgroundColour();
        EXPECT_EQ(colour.Red(), 0);
        // Green is 137 plus a draw of 0 to 49, so 186 is the highest.
        EXPECT_GE(colour.Green(), 137);
        EXPECT_LE(colour.Green(), 186);
        EXPECT_EQ(colour.Blue(), 24);
        EXPECT_TRUE(deck().FadeOutTimer->IsRunning());
        // The interval is the pause drawn for the next tick, at least 1 so that the timer never
        // gets 0.
        EXPECT_GE(deck().FadeOutTimer->GetInterval(), 1);
        EXPECT_LE(deck().FadeOutTimer->GetInterval(), 20000);
        EXPECT_EQ(what, "u");
        greens.insert(colour.Green());
        pauses.insert(deck().FadeOutTimer->GetInterval());
    }
    // Draws may repeat, so the test asks for more than one value over the 20 passes, not for 20
    // different ones.
    EXPECT_GT(greens.size(), 1u);
    EXPECT_GT(pauses.size(), 1u);
}

TEST_F(EnvelopeSteps, ReleaseTicksIdly) {
    setLevel(50, 50);
    deck().Release(250);
    EXPECT_EQ(what, "r");
    EXPECT_TRUE(deck().FadeOutTimer->IsRunning());
    EXPECT_EQ(deck().FadeOutTimer->GetInterval(), 250);
    // In state "r" a tick changes neither the level nor the timer, which keeps running at the
    // interval given to Release.
    envelopeTick();
    EXPECT_EQ(deck().WxSlider1->GetValue(), 50);
    EXPECT_TRUE(deck().FadeOutTimer->IsRunning());
}

}  // namespace
