// Play/Pause, Stop, Loop/Once and the cue start: what the window shows and
// what the deck's state becomes, whatever the audio layer answers.
#include <gtest/gtest.h>

#include "deck_colours.h"
#include "deck_test.h"

using namespace spoolwave;

namespace {

class TransportCommands : public testing::Test {
protected:
    // Tests here write the deck's globals (what, vol, check_vol, sync) and its widgets directly,
    // so the reset runs on both sides of each test and nothing leaks into the next one.
    void SetUp() override { resetDeckToStartState(); }
    void TearDown() override { resetDeckToStartState(); }

    // Field 1 of the status bar holds the transport word; field 0 holds the tape's name.
    static wxString transportWord() { return deck().WxStatusBar1->GetStatusText(1); }
};

TEST_F(TransportCommands, ToggleShowsTheModeInLabelAndColour) {
    setOnceMode(true);
    EXPECT_EQ(deck().WxToggleButton1->GetLabel(), "Once");
    EXPECT_EQ(deck().GetBackgroundColour(), kOnceColour);
    setOnceMode(false);
    EXPECT_EQ(deck().WxToggleButton1->GetLabel(), "Loop");
    EXPECT_EQ(deck().GetBackgroundColour(), kLoopColour);
}

TEST_F(TransportCommands, ToggleIgnoresTheMasterColour) {
    deck().SetDeckBackground(kMasterColour);
    setOnceMode(false);
    EXPECT_EQ(deck().GetBackgroundColour(), kLoopColour);
}

TEST_F(TransportCommands, PlayWithoutATapeStillSaysPlaying) {
    for (bool once : {false, true}) {
        SCOPED_TRACE(once ? "once mode" : "loop mode");
        setOnceMode(once);
        // Put back on each pass, so that the "Playing" left by the loop mode pass cannot satisfy
        // the check in once mode.
        deck().WxStatusBar1->SetStatusText("Stopped", 1);
        pressButton(&spoolwaveFrm::WxButton1Click);
        EXPECT_EQ(transportWord(), "Playing");
    }
}

TEST_F(TransportCommands, StopEndsEveryEnvelope) {
    struct Case {
        const char* state;
        bool restoresModeColour;
    };
    // Only "u" gives the mode's colour back: stopped in once mode it ends on kOnceColour, while
    // "f" in the same mode stays on kOnePassColour.
    for (const Case& c : {Case{"f", false}, Case{"i", false}, Case{"jj", false}, Case{"kk", false},
                          Case{"r", false}, Case{"u", true}}) {
        SCOPED_TRACE(c.state);
        for (bool once : {false, true}) {
            setOnceMode(once);
            what = c.state;
            deck().FadeOutTimer->Start(500, wxTIMER_CONTINUOUS);
            // Must come after setOnceMode, which paints the mode's own colour and would hide
            // whether Stop restored it.
            deck().SetDeckBackground(kOnePassColour);
            deck().VolText->SetLabel("42");
            deck().LimitText->SetLabel("7");
            deck().WxStatusBar1->SetStatusText("Playing", 1);

            pressButton(&spoolwaveFrm::WxButton2Click);

            EXPECT_EQ(transportWord(), "Stopped");
            EXPECT_FALSE(deck().FadeOutTimer->IsRunning());
            EXPECT_EQ(what, "d");
            EXPECT_EQ(deck().VolText->GetLabel(), "");
            EXPECT_EQ(deck().LimitText->GetLabel(), "");
            EXPECT_EQ(deck().GetBackgroundColour(),
                      c.restoresModeColour ? (once ? kOnceColour : kLoopColour) : kOnePassColour);
        }
    }
}

TEST_F(TransportCommands, StopKeepsLevelAndMuteMark) {
    vol = 37.5f;
    check_vol = 80.0f;
    // The slider disagrees with vol on purpose: a Stop that read the level back from the slider
    // would leave 0 instead of 37.5.
    deck().WxSlider1->SetValue(0);
    pressButton(&spoolwaveFrm::WxButton2Click);
    EXPECT_EQ(vol, 37.5f);
    EXPECT_EQ(check_vol, 80.0f);
    EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
}

TEST_F(TransportCommands, CueStartIsOneShot) {
    spoolwave::sync = 1;
    deck().PlayLoop();
    EXPECT_EQ(spoolwave::sync, 0);
    // With sync already 0, a second call must leave it there rather than flip it back to 1.
    deck().PlayLoop();
    EXPECT_EQ(spoolwave::sync, 0);
}

TEST_F(TransportCommands, CueStartTouchesNoTextOrColour) {
    spoolwave::sync = 1;
    deck().SetDeckBackground(kArmedColour);
    // "Paused" differs from the "Playing" that the Play button writes, so a cue start that wrote
    // the transport word would show.
    deck().WxStatusBar1->SetStatusText("Paused", 1);
    deck().PlayLoop();
    EXPECT_EQ(deck().GetBackgroundColour(), kArmedColour);
    EXPECT_EQ(transportWord(), "Paused");
}

}  // namespace
