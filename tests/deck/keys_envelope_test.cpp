// The envelope, speed and value keys, called through OnKeyDown.
#include <gtest/gtest.h>

#include <functional>

#include "deck_colours.h"
#include "key_events.h"
#include "sync_link.h"

using namespace spoolwave;

namespace {

// Checks the keys that start, halt, retime or replace the deck's envelopes, and the value keys,
// whose effect depends on the envelope. The envelopes share one timer, FadeOutTimer, and one state
// string, what: "d" is idle, "f" and "i" are the fades, "j" and "jj" an armed unmute and mute, "k"
// and "kk" the one-pass play armed and running, "u" random play. Halting with the envelope's own
// key stops the timer but keeps the letter, so state and timer are checked separately. Tests step
// an envelope with envelopeTick() instead of waiting for the timer.
class EnvelopeKeys : public testing::Test {
protected:
    void SetUp() override { resetDeckToStartState(); }
    void TearDown() override {
        delete deck().m_server;
        deck().m_server = nullptr;
    }
    bool running() const { return deck().FadeOutTimer->IsRunning(); }
    int interval() const { return deck().FadeOutTimer->GetInterval(); }
    // Slider and level are set apart because they may differ: the slider holds whole numbers, and
    // on a muted deck it is 0 while vol keeps the level.
    void setLevel(int slider, float level) {
        deck().WxSlider1->SetValue(slider);
        vol = level;
    }
};

TEST_F(EnvelopeKeys, FadeOutKeyStartsHaltsAndResumes) {
    setLevel(80, 80);
    pressKey('Z');
    EXPECT_EQ(what, "f");
    EXPECT_TRUE(running());
    EXPECT_EQ(interval(), 500);
    envelopeTick();
    EXPECT_EQ(deck().WxSlider1->GetValue(), 79);
    pressKey('Z');
    EXPECT_FALSE(running());
    // The letter outlives the halt, and the next Z carries on from the level reached: one tick
    // took 80 to 79, and the tick after the resume gives 78.
    EXPECT_EQ(what, "f");
    pressKey('Z');
    EXPECT_TRUE(running());
    envelopeTick();
    EXPECT_EQ(deck().WxSlider1->GetValue(), 78);
    EXPECT_EQ(vol, 78.0f);
}

TEST_F(EnvelopeKeys, FadeKeysReplaceARunningEnvelope) {
    setLevel(50, 50);
    pressKey('R');
    pressKey('X');
    // X runs at the 10 ms that R set, so a speed chosen while idle holds for a fade started later.
    EXPECT_EQ(interval(), 10);
    pressKey('Z');  // a running fade-in is replaced, not halted
    EXPECT_EQ(what, "f");
    EXPECT_TRUE(running());
    pressKey('U');
    pressKey('Z');
    EXPECT_EQ(what, "f");
    // Random play runs the timer at intervals of its own. The fade that replaces it must go back
    // to the chosen 10 ms.
    EXPECT_EQ(interval(), 10);
    EXPECT_TRUE(deck().WxToggleButton1->GetValue());  // random play left the deck in once mode
    // The envelopes replaced so far had no tick and left the level at 50, so the first tick of
    // this fade shows 49.
    envelopeTick();
    EXPECT_EQ(deck().VolText->GetLabel(), "49");
}

TEST_F(EnvelopeKeys, FadeInKeyStartsATapeThatIsNotPlaying) {
    // Written by hand, so that the "Playing" checked below can only come from the key.
    deck().WxStatusBar1->SetStatusText("Paused", 1);
    pressKey('X');
    EXPECT_EQ(what, "i");
    EXPECT_TRUE(running());
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
    pressKey('X');
    EXPECT_FALSE(running());
    EXPECT_EQ(what, "i");
}

TEST_F(EnvelopeKeys, LoopStartKeyArmsAMuteThatASecondPressArmsAgain) {
    pressKey('J');
    EXPECT_EQ(what, "jj");
    EXPECT_EQ(deck().GetBackgroundColour(), kArmedColour);
    EXPECT_TRUE(running());
    // The armed states poll at 1 ms, not at the speed set for fades, which is 500 ms after a
    // reset.
    EXPECT_EQ(interval(), 1);
    pressKey('J');
    EXPECT_EQ(what, "jj");
    EXPECT_TRUE(running());
}

TEST_F(EnvelopeKeys, LoopStartKeyOnAMutedDeckArmsAnUnmuteThatASecondPressHalts) {
    // Run on a plain deck and on a master, because the halt picks its colour by that. Once mode is
    // set so that the plain deck's expected colour is not the default loop colour.
    for (bool master : {false, true}) {
        resetDeckToStartState();
        if (master)
            deck().m_server = new MyServer;
        deck().WxToggleButton1->SetValue(true);
        setLevel(60, 60);
        pressKey('M');
        pressKey('J');
        EXPECT_EQ(what, "j");
        EXPECT_EQ(deck().GetBackgroundColour(), kArmedColour);
        pressKey('J');
        EXPECT_FALSE(running());
        EXPECT_EQ(what, "j");
        EXPECT_EQ(deck().GetBackgroundColour(), master ? kMasterColour : kOnceColour);
        // Halting does not unmute: check_vol still holds the 60 saved by M, although the window is
        // back in the master or mode colour.
        EXPECT_EQ(check_vol, 60.0f);
        pressKey('5');  // the digits act on nothing in "j"
        EXPECT_EQ(vol, 60.0f);
        delete deck().m_server;
        deck().m_server = nullptr;
    }
}

// K needs a muted deck. On an audible one it leaves the state at "d", the timer stopped and the
// colour as it was.
TEST_F(EnvelopeKeys, OnePassKeyActsOnlyOnAMutedDeck) {
    setLevel(60, 60);
    pressKey('K');
    EXPECT_EQ(what, "d");
    EXPECT_FALSE(running());
    EXPECT_EQ(deck().GetBackgroundColour(), kLoopColour);

    pressKey('M');
    pressKey('K');
    EXPECT_EQ(what, "k");
    EXPECT_EQ(deck().GetBackgroundColour(), kOnePassColour);
    EXPECT_EQ(interval(), 1);
    pressKey('K');
    EXPECT_FALSE(running());
    EXPECT_EQ(deck().GetBackgroundColour(), kLoopColour);

    // During the pass K started, K does nothing.
    pressKey('K');
    // The K just above could arm again because the halt left the deck muted. With the tape slider
    // at 2, one tick turns "k" into "kk", the pass itself.
    deck().TapeSlider->SetValue(2);
    envelopeTick();
    // Has to hold before the next press: in "k" a further K would halt the envelope, and only in
    // "kk" is it ignored.
    ASSERT_EQ(what, "kk");
    pressKey('K');
    EXPECT_EQ(what, "kk");
    EXPECT_TRUE(running());
}

TEST_F(EnvelopeKeys, RandomPlayKeySwitchesToOnceModeAndHaltsOnTheSecondPress) {
    pressKey('U');
    EXPECT_TRUE(deck().WxToggleButton1->GetValue());
    EXPECT_EQ(deck().WxToggleButton1->GetLabel(), "Once");
    EXPECT_EQ(deck().GetBackgroundColour(), kOnceColour);
    EXPECT_EQ(deck().VolText->GetLabel(), "random play");
    EXPECT_EQ(what, "u");
    // The wait is drawn at random from 1 to 1000 ms, so only its range can be checked.
    EXPECT_GE(interval(), 1);
    EXPECT_LE(interval(), 1000);

    // Moves random play on by a tick, so that the second U halts it under way and not just after
    // its start.
    envelopeTick();
    pressKey('U');
    EXPECT_FALSE(running());
    EXPECT_EQ(deck().VolText->GetLabel(), "");
    EXPECT_EQ(deck().GetBackgroundColour(), kOnceColour);
    EXPECT_TRUE(deck().WxToggleButton1->GetValue());
    EXPECT_EQ(what, "u");
}

TEST_F(EnvelopeKeys, StopEndsRandomPlay) {
    pressKey('U');
    envelopeTick();
    wxCommandEvent click;
    deck().WxButton2Click(click);
    EXPECT_FALSE(running());
    // Stop goes back to idle, where a second U would stop the timer but leave "u". The once mode
    // that U switched on stays either way, as the colour shows.
    EXPECT_EQ(what, "d");
    EXPECT_EQ(deck().VolText->GetLabel(), "");
    EXPECT_EQ(deck().GetBackgroundColour(), kOnceColour);
}

// A fade's level and limit, and "random play", belong to the envelope that
// wrote them: whatever ends it (another envelope's key, Stop) takes them
// away, so that none is left standing or drawn over another.
TEST_F(EnvelopeKeys, AnEnvelopesTextsGoWithIt) {
    // Leaves a fade that is halted but not ended: the tick has written its texts, and the second Z
    // stops the timer while they still stand.
    const auto haltedFade = [this] {
        setLevel(80, 80);
        pressKey('Z');
        envelopeTick();
        pressKey('Z');
    };
    const auto randomPlay = [] { pressKey('U'); };
    struct Case {
        const char* name;
        std::function<void()> begin;
        std::function<void()> end;
        const char* volText;
    };
    const Case cases[] = {
        {"fade, then J", haltedFade, [] { pressKey('J'); }, ""},
        {"fade, then K", haltedFade, [] {
             // K acts only on a muted deck, and a check_vol other than 0 is what marks one.
             // Setting it directly avoids pressing M, so that K alone has to clear the fade's
             // texts.
             check_vol = 80;
             pressKey('K');
         }, ""},
        {"fade, then U", haltedFade, randomPlay, "random play"},
        {"fade-out, then fade-in", haltedFade, [] { pressKey('X'); }, ""},
        {"fade, then Stop", haltedFade, [] { pressButton(&spoolwaveFrm::WxButton2Click); }, ""},
        {"random play, then Z", randomPlay, [] { pressKey('Z'); }, ""},
        {"random play, then J", randomPlay, [] { pressKey('J'); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDeckToStartState();
        c.begin();
        // Makes sure there is a text to take away; without one the checks below would pass for
        // nothing.
        ASSERT_NE(deck().VolText->GetLabel(), "");
        c.end();
        EXPECT_EQ(deck().VolText->GetLabel(), c.volText);
        EXPECT_EQ(deck().LimitText->GetLabel(), "");
    }
}

TEST_F(EnvelopeKeys, SpeedKeysSetTheIntervalAndRetimeARunningTimer) {
    struct Case {
        int key;
        int interval;
        const char* letter;
    };
    const Case cases[] = {{'Q', 1000, "s"}, {'W', 500, "m"}, {'E', 100, "f"}, {'R', 10, "ff"}};
    for (const Case& c : cases) {
        resetDeckToStartState();
        // An interval that none of the four keys sets, so a key that failed to store its own would
        // be noticed.
        timer_interval = 1;
        pressKey(c.key);
        EXPECT_EQ(timer_interval, c.interval);
        EXPECT_EQ(deck().WxStatusBar1->GetStatusText(2), c.letter);
        EXPECT_FALSE(running());
        // J starts the timer at 1 ms. The speed key then has to retime it while it runs, and must
        // leave the armed state alone. Before that, the same key on an idle deck started no timer.
        pressKey('J');
        pressKey(c.key);
        EXPECT_TRUE(running());
        EXPECT_EQ(interval(), c.interval) << c.letter;
        EXPECT_EQ(what, "jj");
    }
}

// Physical keys as GTK reports them, beside the codes of the key table.
constexpr int kGrave = '`', kTilde = '~', kMinus = '-', kEquals = '=', kPlus = '+';

TEST_F(EnvelopeKeys, ValueKeysSetTheLevelInIdleAndRandomPlay) {
    struct Case {
        const char* state;
        float checkVol;
        float level;
        int slider;
        int key;
        float levelAfter;
        int sliderAfter;
    };
    // Digits set ten times their value, 0 sets 100, and grave and tilde set 0. Minus halves and
    // plus or equals doubles, up to 100: 60 gives 100, not 120. The sum starts from vol, not the
    // slider: 37.5 doubles to 75, where the slider's 37 would give 74. The slider drops the
    // fraction, so 7.5 shows as 7, and stays at 0 while check_vol marks a mute.
    const Case cases[] = {
        {"d", 0, 40, 40, '1', 10, 10},     {"d", 0, 40, 40, '9', 90, 90},
        {"d", 0, 40, 40, '0', 100, 100},   {"u", 0, 40, 40, '7', 70, 70},
        {"d", 30, 40, 0, '7', 70, 0},      // muted: only stored
        {"d", 0, 40, 40, kTilde, 0, 0},    {"d", 0, 40, 40, kGrave, 0, 0},
        {"d", 30, 40, 0, kGrave, 0, 0},
        {"d", 0, 15, 15, kMinus, 7.5f, 7}, {"d", 30, 15, 0, kMinus, 7.5f, 7},  // muted too
        {"d", 0, 60, 60, kPlus, 100, 100}, {"d", 0, 60, 60, kEquals, 100, 100},
        {"d", 0, 30, 30, kEquals, 60, 60}, {"d", 0, 0, 0, kPlus, 0, 0},
        {"d", 0, 37.5f, 37, kPlus, 75, 75},
    };
    for (const Case& c : cases) {
        resetDeckToStartState();
        const auto label = wxString::Format("%s, mark %g, level %g, key %c", c.state, c.checkVol, c.level, c.key);
        // State and mute mark are set directly, without the keys that lead to them, so no timer is
        // running, and the check at the end shows that value keys start none.
        what = c.state;
        check_vol = c.checkVol;
        setLevel(c.slider, c.level);
        pressKey(c.key);
        EXPECT_EQ(vol, c.levelAfter) << label;
        EXPECT_EQ(deck().WxSlider1->GetValue(), c.sliderAfter) << label;
        EXPECT_EQ(check_vol, c.checkVol) << label;
        // 0 and 100 are the limits after a reset. In these states the keys change the level and
        // must not touch them.
        EXPECT_EQ(fadeout_limit, 0) << label;
        EXPECT_EQ(fadein_limit, 100) << label;
        EXPECT_FALSE(running()) << label;
    }
}

TEST_F(EnvelopeKeys, ValueKeysSetTheLimitOfTheFade) {
    struct Case {
        const char* state;
        int limit;
        int key;
        int limitAfter;
    };
    // Limits are whole numbers and, unlike the level, are not held within 0 to 100. Halving cuts
    // towards zero, 25 to 12 and -7 to -3. Doubling 100 gives 200, and past the top of 32 bits it
    // wraps: 0x40000000 becomes INT32_MIN, which doubles to 0.
    const Case cases[] = {
        {"f", 0, '3', 30},        {"i", 100, '3', 30},      {"f", 0, '0', 100},   {"i", 100, kTilde, 0},
        {"f", 50, kGrave, 0},     {"f", 25, kMinus, 12},    {"f", 12, kMinus, 6}, {"i", -7, kMinus, -3},
        {"f", 100, kPlus, 200},   {"i", 100, kEquals, 200}, {"f", -3, kPlus, -6},
        {"f", 0x40000000, kPlus, INT32_MIN},                {"f", INT32_MIN, kPlus, 0},
        {"f", INT32_MIN, kMinus, INT32_MIN / 2},
    };
    for (const Case& c : cases) {
        resetDeckToStartState();
        const auto label = wxString::Format("%s, limit %i, key %c", c.state, c.limit, c.key);
        what = c.state;
        // A reference, so that the same line sets the limit before the key and reads it after: the
        // fade-out's in "f", the fade-in's in "i".
        int& limit = what == "f" ? fadeout_limit : fadein_limit;
        limit = c.limit;
        setLevel(40, 40);
        pressKey(c.key);
        EXPECT_EQ(limit, c.limitAfter) << label;
        EXPECT_EQ(vol, 40.0f) << label;
        EXPECT_EQ(deck().WxSlider1->GetValue(), 40) << label;
    }
}

TEST_F(EnvelopeKeys, DoublingALimitWrapsThroughNegativeToZero) {
    what = "f";
    fadeout_limit = 100;
    // 24 doublings give 1677721600, which still fits in 32 bits. The next would be 3355443200 and
    // wraps to -939524096.
    for (int i = 0; i < 24; ++i)
        pressKey('+');
    EXPECT_EQ(fadeout_limit, 100 << 24);
    pressKey('+');
    EXPECT_LT(fadeout_limit, 0);
    // 100 is 25 times 4, so after 30 doublings in all (24, 1 and these 5) the low 32 bits are
    // zero.
    for (int i = 0; i < 5; ++i)
        pressKey('=');
    EXPECT_EQ(fadeout_limit, 0);
}

TEST_F(EnvelopeKeys, ValueKeysDoNothingInThePollingStates) {
    for (const char* state : {"j", "jj", "k", "kk", "r"}) {
        resetDeckToStartState();
        what = state;
        setLevel(40, 40);
        for (int key : {int{'5'}, int{'0'}, kTilde, kGrave, kMinus, kPlus, kEquals}) {
            pressKey(key);
            EXPECT_EQ(vol, 40.0f) << state << " " << key;
            EXPECT_EQ(deck().WxSlider1->GetValue(), 40) << state << " " << key;
            EXPECT_EQ(fadeout_limit, 0) << state;
            EXPECT_EQ(fadein_limit, 100) << state;
        }
    }
}

TEST_F(EnvelopeKeys, ValueKeysOnAHaltedFadeStillSetItsLimit) {
    setLevel(80, 80);
    pressKey('Z');
    pressKey('Z');
    // The value keys go by the letter and not by the timer. The halted fade is still "f", so 6
    // sets its limit to 60 and leaves the level at 80.
    pressKey('6');
    EXPECT_EQ(fadeout_limit, 60);
    EXPECT_EQ(vol, 80.0f);
}

}  // namespace
