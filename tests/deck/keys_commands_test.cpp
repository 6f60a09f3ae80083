// The transport, mute, level, pan and mode keys, called through OnKeyDown.
#include <gtest/gtest.h>

#include <tuple>

#include "deck_colours.h"
#include "key_events.h"
#include "sync_link.h"

using namespace spoolwave;

namespace {

// Hands key-downs straight to the deck's OnKeyDown and checks what they leave in the widgets and
// in the shared globals vol, pan, check_vol and what. The deck and those globals outlive a test,
// so the fixture resets them before it, and loops over several cases reset again between cases.
// Some tests turn the deck into a master by putting a MyServer in m_server by hand, and TearDown
// deletes it. No tape is opened here, so the results are read from state and not from sound.
class KeyCommands : public testing::Test {
protected:
    void SetUp() override { resetDeckToStartState(); }
    void TearDown() override {
        delete deck().m_server;
        deck().m_server = nullptr;
    }
};

// Everything a key could change, to show that a key changed nothing.
using DeckView = std::tuple<int, int, int, bool, wxString, wxString, wxString, wxString, wxString, wxString,
                            wxString, wxColour, float, float, float, wxString, int, int, int, bool>;

// Takes widgets and globals together, because a key can move one without the other: a muted deck,
// for instance, has its slider at 0 while vol keeps the level.
DeckView view() {
    spoolwaveFrm& d = deck();
    return {d.WxSlider1->GetValue(), d.PanSlider->GetValue(), d.TapeSlider->GetValue(),
            d.WxToggleButton1->GetValue(), d.WxToggleButton1->GetLabel(), d.VolText->GetLabel(),
            d.LimitText->GetLabel(), d.MasterText->GetLabel(), d.WxStatusBar1->GetStatusText(0),
            d.WxStatusBar1->GetStatusText(1), d.WxStatusBar1->GetStatusText(2), d.GetBackgroundColour(),
            vol, pan, check_vol, what, fadeout_limit, fadein_limit, timer_interval, d.FadeOutTimer->IsRunning()};
}

TEST_F(KeyCommands, KeysOutsideTheMapChangeNothingAndAreNeverSkipped) {
    const int unmapped[] = {'A', 'I', 'L', 'P', 'S', 'Y', WXK_LEFT, WXK_RIGHT, WXK_UP, WXK_F1, WXK_F4, WXK_RETURN,
                            WXK_ESCAPE, WXK_TAB, WXK_NUMPAD_DECIMAL, WXK_NUMPAD_MULTIPLY, WXK_NUMPAD_ENTER, '/', '.'};
    // 60 lies well inside the slider's range, so a stray step up or down would show and not be
    // swallowed at an end.
    deck().WxSlider1->SetValue(60);
    vol = 60;
    // One snapshot serves the whole list, since no key in it may change anything. A key that did
    // would also fail the comparisons of the keys after it.
    const DeckView before = view();
    for (int code : unmapped) {
        EXPECT_FALSE(pressKey(code)) << code;
        EXPECT_EQ(view(), before) << code;
    }
    // These keys are mapped and do change the deck, so only the skip result is checked, and they
    // come last because view() would no longer match. int{} gives the list a single type, as the
    // characters and WXK_SPACE differ.
    for (int code : {int{'M'}, int{'T'}, int{WXK_SPACE}, int{'Z'}, int{'5'}})
        EXPECT_FALSE(pressKey(code)) << code;
}

TEST_F(KeyCommands, MuteKeyActsTheSameWithAnyModifier) {
    for (int modifiers : {wxMOD_NONE, wxMOD_SHIFT, wxMOD_CONTROL, wxMOD_ALT}) {
        resetDeckToStartState();
        deck().WxSlider1->SetValue(50);
        vol = 50;
        pressKey('M', modifiers);
        EXPECT_EQ(deck().WxSlider1->GetValue(), 0) << modifiers;
        // check_vol takes the slider's level at the mute and goes back to 0 at the unmute, so a
        // value other than 0 marks a muted deck.
        EXPECT_EQ(check_vol, 50.0f) << modifiers;
        pressKey('M', modifiers);
        EXPECT_EQ(deck().WxSlider1->GetValue(), 50) << modifiers;
        EXPECT_EQ(check_vol, 0.0f) << modifiers;
    }
}

TEST_F(KeyCommands, MuteKeyKeepsTheLevelToReturnToAndColoursTheWindow) {
    deck().WxSlider1->SetValue(50);
    // Slider and vol differ on purpose, to show which one the key uses. The mute saves the
    // slider's 50 in check_vol and leaves vol alone; the unmute sets the slider from vol, and 37.5
    // is cut to 37.
    vol = 37.5f;
    pressKey('M');
    EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
    EXPECT_EQ(check_vol, 50.0f);
    EXPECT_EQ(vol, 37.5f);
    EXPECT_EQ(deck().GetBackgroundColour(), kMuteColour);

    pressKey('M');
    EXPECT_EQ(deck().WxSlider1->GetValue(), 37);
    EXPECT_EQ(check_vol, 0.0f);
    EXPECT_EQ(vol, 37.5f);
    EXPECT_EQ(deck().GetBackgroundColour(), kLoopColour);

    // In once mode the unmute returns to the once colour; a master deck keeps its colour.
    deck().WxToggleButton1->SetValue(true);
    pressKey('M');
    pressKey('M');
    EXPECT_EQ(deck().GetBackgroundColour(), kOnceColour);
    // A server in the pointer is enough to make the deck count as master for its colours. From
    // here a mute shows the master colour and not the mute colour.
    deck().m_server = new MyServer;
    pressKey('M');
    EXPECT_EQ(deck().GetBackgroundColour(), kMasterColour);
    pressKey('M');
    EXPECT_EQ(deck().GetBackgroundColour(), kMasterColour);
}

// A slider at 0 is taken as muted even though M was not pressed before: the key brings back vol,
// here 70, and does not save 0 as a level to return to.
TEST_F(KeyCommands, MuteKeyWithTheSliderAtZeroUnmutesToTheStoredLevel) {
    deck().WxSlider1->SetValue(0);
    vol = 70;
    pressKey('M');
    EXPECT_EQ(deck().WxSlider1->GetValue(), 70);
    EXPECT_EQ(check_vol, 0.0f);
    EXPECT_EQ(deck().GetBackgroundColour(), kLoopColour);
}

TEST_F(KeyCommands, NudgesStartFromTheSliderAndGoBeyondItsRange) {
    struct Case {
        int key;
        int volumeSlider, panSlider;
        float expectedVol, expectedPan;
        int expectedVolumeSlider, expectedPanSlider;
    };
    // The step is 10 from the slider's position. vol and pan take the unclamped result while the
    // slider stops at its end: T at 95 gives vol 105 and slider 100. An expected -999 means that
    // the key must leave that variable alone, so T and G do not touch pan, nor H and F vol.
    const Case cases[] = {
        {'T', 40, 0, 50, -999, 50, 0},     {'G', 40, 0, 30, -999, 30, 0},
        {'T', 100, 0, 110, -999, 100, 0},  {'G', 0, 0, -10, -999, 0, 0},
        {'T', 95, 0, 105, -999, 100, 0},   {'H', 100, 30, -999, 40, 100, 40},
        {'F', 100, 30, -999, 20, 100, 20}, {'H', 100, 100, -999, 110, 100, 100},
        {'F', 100, -100, -999, -110, 100, -100},
    };
    for (const Case& c : cases) {
        resetDeckToStartState();
        deck().WxSlider1->SetValue(c.volumeSlider);
        deck().PanSlider->SetValue(c.panSlider);
        vol = -999;  // the nudges read the sliders, not the variables
        pan = -999;
        pressKey(c.key);
        const auto label = wxString::Format("key %c from %i/%i", c.key, c.volumeSlider, c.panSlider);
        EXPECT_EQ(vol, c.expectedVol) << label;
        EXPECT_EQ(pan, c.expectedPan) << label;
        EXPECT_EQ(deck().WxSlider1->GetValue(), c.expectedVolumeSlider) << label;
        EXPECT_EQ(deck().PanSlider->GetValue(), c.expectedPanSlider) << label;
        EXPECT_EQ(deck().GetBackgroundColour(), kLoopColour) << label;
    }
}

// A muted deck stays silent and grey: T and G move the level M brings back,
// from that level, within 0 to 100.
TEST_F(KeyCommands, VolumeNudgesWhileMutedMoveTheLevelToReturnTo) {
    struct Case {
        int key;
        float level;
        float after;
    };
    // Unlike the nudges of an audible deck, these are clamped: T from 95 stores 100, not 105, and
    // G from 5 stores 0, not -5.
    for (const Case c : {Case{'T', 60, 70}, Case{'G', 60, 50}, Case{'T', 95, 100}, Case{'G', 5, 0}}) {
        SCOPED_TRACE(wxString::Format("%c from %g", c.key, c.level));
        resetDeckToStartState();
        deck().WxSlider1->SetValue(static_cast<int>(c.level));
        vol = c.level;
        pressKey('M');
        pressKey(c.key);
        EXPECT_EQ(vol, c.after);
        EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
        // The nudge goes into vol alone. With T from 60, vol becomes 70 while check_vol stays at
        // 60, and the next M sets the slider to 70.
        EXPECT_EQ(check_vol, c.level);
        EXPECT_EQ(deck().GetBackgroundColour(), kMuteColour);
        pressKey('M');
        EXPECT_EQ(deck().WxSlider1->GetValue(), static_cast<int>(c.after));
    }
}

// The keypad's digits, + and - act as the main keyboard's.
TEST_F(KeyCommands, KeypadDigitsPlusAndMinusAreTheMainKeyboards) {
    struct Case {
        int key;
        float level;
        float after;
    };
    // A digit sets ten times its value, except 0, which sets 100. Plus doubles the level, 30 to
    // 60, and minus halves it, 30 to 15.
    const Case cases[] = {{WXK_NUMPAD0, 40, 100}, {WXK_NUMPAD1, 40, 10}, {WXK_NUMPAD5, 40, 50},
                          {WXK_NUMPAD9, 40, 90},  {WXK_NUMPAD_ADD, 30, 60}, {WXK_NUMPAD_SUBTRACT, 30, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        resetDeckToStartState();
        deck().WxSlider1->SetValue(static_cast<int>(c.level));
        vol = c.level;
        EXPECT_FALSE(pressKey(c.key));
        EXPECT_EQ(vol, c.after);
        EXPECT_EQ(deck().WxSlider1->GetValue(), static_cast<int>(c.after));
    }
}

TEST_F(KeyCommands, LoopOnceKeyTurnsTheToggleOverWithoutItsClick) {
    pressKey('N');
    EXPECT_TRUE(deck().WxToggleButton1->GetValue());
    EXPECT_EQ(deck().WxToggleButton1->GetLabel(), "Once");
    EXPECT_EQ(deck().GetBackgroundColour(), kOnceColour);

    // On a master deck too, N shows the mode colour.
    deck().m_server = new MyServer;
    // Here N differs from M, which leaves a master deck in the master colour.
    pressKey('N');
    EXPECT_FALSE(deck().WxToggleButton1->GetValue());
    EXPECT_EQ(deck().WxToggleButton1->GetLabel(), "Loop");
    EXPECT_EQ(deck().GetBackgroundColour(), kLoopColour);
}

TEST_F(KeyCommands, SpaceLeavesTheEnvelopeAlone) {
    // The state of a running fade is built by hand: the letter, the timer and a level text. The
    // test body pumps no events, so the checks see what Space did and not a tick of the timer.
    what = "f";
    deck().FadeOutTimer->Start(500, wxTIMER_CONTINUOUS);
    deck().VolText->SetLabel("42");
    pressKey(WXK_SPACE);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
    EXPECT_TRUE(deck().FadeOutTimer->IsRunning());
    EXPECT_EQ(what, "f");
    EXPECT_EQ(deck().VolText->GetLabel(), "42");
    EXPECT_EQ(deck().GetBackgroundColour(), kLoopColour);
}

}  // namespace
