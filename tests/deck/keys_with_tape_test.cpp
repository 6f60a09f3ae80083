// Keys that act on a real tape and on the link and file-dialog commands.
#include <gtest/gtest.h>

#include <cstdlib>

#include "deck_colours.h"
#include "key_events.h"
#include "rendered_sound.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

// Presses keys on a deck that holds a real two-second tone, and checks the BASS channel, its
// position and the rendered sound as well as the widgets. SetUp writes the tone to a temporary
// folder and opens it as a tape. Tests then move time on themselves, with render() for the sound
// and pumpUntil() for timers. TearDown stops the tape and drops a master link before the deck is
// reset, and it runs after a failed assertion too.
class KeysWithTape : public testing::Test {
protected:
    void SetUp() override {
        resetDeckToStartState();
        ToneSpec spec;
        spec.seconds = 2.0;
        ASSERT_TRUE(writeTone(dir_.path("tone.wav"), spec));
        ASSERT_TRUE(openTape(dir_.path("tone.wav"), "tone.wav"));
        // The name in the status bar is the sign that the tape was loaded. If it is missing, the
        // assertion ends the test here, before length_ is read from a channel that may not exist.
        ASSERT_EQ(deck().WxStatusBar1->GetStatusText(0), "tone.wav") << "is the sound server up?";
        length_ = BASS_ChannelGetLength(sam, BASS_POS_BYTE);
    }
    void TearDown() override {
        wxCommandEvent click;
        deck().WxButton2Click(click);
        render(kRate / 10);
        // The button reads "Reset" while the deck is master. Clicking it then ends that role,
        // which a test that failed halfway may have left on.
        if (deck().WxButton5->GetLabelText() == "Reset")
            deck().WxButton5Click2(click);
        resetDeckToStartState();
    }

    static bool playing() { return BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING; }
    static QWORD position() { return BASS_ChannelGetPosition(channel, BASS_POS_BYTE); }
    // Plays a third of the tape, then pauses it there.
    QWORD pauseAtAThird() {
        wxCommandEvent click;
        deck().WxButton1Click(click);
        // length_ is in bytes and render() takes frames: dividing by 4 bytes a frame gives the
        // frames, and by 3 a third of them.
        render(length_ / 4 / 3);
        // Pauses the channel itself and not through the deck, so the status text does not follow.
        // A caller that needs "Paused" there sets it.
        BASS_ChannelPause(channel);
        render(kRate / 10);
        return position();
    }

    TempDir dir_;
    QWORD length_ = 0;
};

TEST_F(KeysWithTape, SpaceStopsAPlayingTapeAtItsStartAndPlaysItFromThere) {
    wxCommandEvent click;
    deck().WxButton1Click(click);
    render(length_ / 4 / 4);
    pressKey(WXK_SPACE);
    EXPECT_FALSE(playing());
    EXPECT_EQ(position(), 0u);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Stopped");
    pressKey(WXK_SPACE);
    EXPECT_TRUE(playing());
    EXPECT_EQ(position(), 0u);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
}

TEST_F(KeysWithTape, SpaceAndFadeInResumeAPausedTapeInLoopModeAndRestartItInOnceMode) {
    for (int key : {int{WXK_SPACE}, int{'X'}}) {
        for (bool onceMode : {false, true}) {
            const auto label = wxString::Format("key %i, once mode %i", key, onceMode);
            deck().WxToggleButton1->SetValue(onceMode);
            // SetValue does not run the toggle's click handler, so the channel's loop flag is set
            // here to match the mode. The last argument is the mask, which leaves the other flags
            // alone.
            BASS_ChannelFlags(channel, onceMode ? 0 : BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);
            const QWORD pausedAt = pauseAtAThird();
            deck().WxStatusBar1->SetStatusText("Paused", 1);
            pressKey(key);
            EXPECT_TRUE(playing()) << label;
            EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing") << label;
            EXPECT_EQ(position(), onceMode ? 0 : pausedAt) << label;
            wxCommandEvent click;
            // Stops the tape so that the next case again starts its third from the beginning.
            deck().WxButton2Click(click);
            render(kRate / 10);
        }
    }
}

// Random play's timer runs on through Space, and its next tick plays again.
TEST_F(KeysWithTape, SpaceDuringRandomPlayIsUndoneByTheNextTick) {
    unsigned seed = 1;
    // Replays the draws that random play will make: the first pause in ms, one draw passed over,
    // then the polling interval. The limits of 200 and 300 keep both waits well inside the 2 s
    // allowed below. About one seed in 333 fits (1/5 times 3/200), so the search ends early.
    for (; seed < 10'000'000; ++seed) {  // short first pause, short polling once the first pass begins
        srand(seed);
        const int first = rand() % 1000 + 1;
        rand();
        if (first <= 200 && rand() % 20000 + 1 <= 300)
            break;
    }
    ASSERT_LT(seed, 10'000'000u);
    // The search used up draws, so the seed is set again. U must follow with no other rand()
    // between, or the deck would get different numbers.
    srand(seed);
    pressKey('U');
    ASSERT_TRUE(pumpUntil(playing, 2s));
    pressKey(WXK_SPACE);
    EXPECT_FALSE(playing());
    EXPECT_EQ(what, "u");
    EXPECT_TRUE(deck().FadeOutTimer->IsRunning());
    EXPECT_TRUE(pumpUntil(playing, 2s));
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
}

TEST_F(KeysWithTape, OpenKeysShowTheFileDialogAndCancelChangesNothing) {
    for (int key : {int{'B'}, int{'O'}}) {
        const HCHANNEL before = channel;
        bool shown = false;
        wxTimer cancel;
        // pressKey() does not return while the dialog is modal, so the timer, firing in the
        // dialog's own event loop, has to close it. It is started before the key for that reason.
        cancel.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            shown = deck().WxOpenFileDialog1->IsModal();
            deck().WxOpenFileDialog1->EndModal(wxID_CANCEL);
        });
        cancel.StartOnce(300);
        pressKey(key);
        EXPECT_TRUE(shown) << char(key);
        EXPECT_EQ(channel, before) << char(key);
        EXPECT_EQ(deck().WxStatusBar1->GetStatusText(0), "tone.wav") << char(key);
    }
}

// The performer muted the deck while a tape loaded: the new tape is silent,
// and the unmute brings back the level the deck had.
TEST_F(KeysWithTape, ATapeLoadedWhileMutedKeepsTheLevelTheUnmuteBringsBack) {
    // Sets the level to 30, which must survive both the mute and the loading of a tape.
    pressKey('3');
    pressKey('M');
    ASSERT_EQ(deck().WxSlider1->GetValue(), 0);
    ASSERT_TRUE(openTape(dir_.path("tone.wav"), "tone.wav"));
    EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
    wxCommandEvent click;
    deck().WxButton1Click(click);
    EXPECT_TRUE(renderFor(100ms).silent(rampFrames())) << "the new tape is heard through the mute";
    pressKey('M');
    EXPECT_EQ(deck().WxSlider1->GetValue(), 30);
    const Rendered unmuted = renderFor(200ms);
    EXPECT_GT(unmuted.rms(0, unmuted.frames() / 2), 0.01);

    // Muted, then the slider dragged up again: heard, and so is the next tape.
    pressKey('M');
    deck().WxSlider1->SetValue(50);
    wxScrollEvent drag;
    // SetValue sends no scroll event, so the handler is called by hand, as a drag would do.
    deck().WxSlider1Scroll(drag);
    ASSERT_TRUE(openTape(dir_.path("tone.wav"), "tone.wav")); // the playing deck plays the new tape
    const Rendered dragged = renderFor(200ms);
    EXPECT_GT(dragged.rms(0, dragged.frames() / 2), 0.01) << "the tape after an unmuting drag is silent";
}

TEST_F(KeysWithTape, MasterKeyMakesTheDeckMasterAndResetsIt) {
    pressKey('V');
    ASSERT_NE(deck().m_server, nullptr);
    EXPECT_EQ(deck().WxButton5->GetLabelText(), "Reset");
    EXPECT_EQ(deck().MasterText->GetLabel(), "Master");
    EXPECT_EQ(deck().GetBackgroundColour(), kMasterColour);
    // Once mode is set while the deck is master, so the reset has to look up the current mode for
    // its colour and cannot just restore an earlier one.
    deck().WxToggleButton1->SetValue(true);
    pressKey('V');
    EXPECT_EQ(deck().m_server, nullptr);
    EXPECT_EQ(deck().WxButton5->GetLabelText(), "Master");
    EXPECT_EQ(deck().MasterText->GetLabel(), "");
    EXPECT_EQ(deck().GetBackgroundColour(), kOnceColour);
}

TEST_F(KeysWithTape, SyncKeyWithNoMasterStaysUnlinked) {
    // No master was started in this test, so the link must already be given up when the key
    // handler returns.
    pressKey('C');
    EXPECT_EQ(deck().m_client, nullptr);
    EXPECT_EQ(deck().WxButton4->GetLabelText(), "Sync");
}

}  // namespace
