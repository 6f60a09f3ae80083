// A deck's state taken from the real window, through its file, and given back
// to a fresh deck: the same state, and the same window, comes back.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "deck_colours.h"
#include "deck_snapshot.h"
#include "key_events.h"
#include "sync_link.h"
#include "sync_restore.h"
#include "tape_files.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

// What the performer sees of a state.
using Shown = std::tuple<int, int, bool, wxString, wxString, wxString, wxString, wxString, wxString, wxColour>;

// Reads the live widgets, so comparing two results checks what the window displays, apart from
// what captureDeck records. The tape position and the transport word are not in the tuple; a
// difference in those goes unseen here.
Shown shown() {
    spoolwaveFrm& d = deck();
    return {d.WxSlider1->GetValue(), d.PanSlider->GetValue(), d.WxToggleButton1->GetValue(),
            d.WxToggleButton1->GetLabel(), d.WxStatusBar1->GetStatusText(0), d.WxStatusBar1->GetStatusText(2),
            d.VolText->GetLabel(), d.WxButton5->GetLabel(), d.MasterText->GetLabel(), d.GetBackgroundColour()};
}

// The deck window and the globals sam, channel and sfilename outlive a test, so fresh() runs both
// before and after each one. A test case sets the deck up with key presses and sliders, captures
// it, and restores the state into a deck that fresh() has emptied.
class DeckSnapshot : public testing::Test {
public:
    // A failed ASSERT leaves only this helper; the calling lambda carries on with its key presses.
    void loadTape() { ASSERT_TRUE(openTape(dir_.path("tone.wav"), "tone.wav")); }

protected:
    void SetUp() override {
        ASSERT_TRUE(writeTone(dir_.path("tone.wav"), ToneSpec{.seconds = 2.0}));
        fresh();
    }
    void TearDown() override { fresh(); }

    // A deck as it starts: no tape, no role.
    static void fresh() {
        spoolwaveFrm& d = deck();
        // Dropped before the clicks below: while it is still trying, a master it finds would arm
        // the deck again.
        d.m_syncRestore.reset();
        wxCommandEvent click;
        // The button is a toggle. Clicked on a deck with no role it would make a master, so the
        // label is checked first.
        if (d.WxButton5->GetLabelText() == "Reset")
            d.WxButton5Click2(click);
        // Another toggle: with no client, the click would open a link instead of closing one.
        if (d.m_client != nullptr)
            d.WxButton4Click(click);
        d.m_syncRole = false;
        // The tape is stopped while its channel still exists. Then the sample is freed and both
        // handles set to 0, so that nothing later uses the old ones.
        d.WxButton2Click(click);
        BASS_SampleFree(sam);
        sam = 0;
        channel = 0;
        sfilename.clear();
        resetDeckToStartState();
    }

    TempDir dir_;
};

TEST_F(DeckSnapshot, AStateComesBackThroughItsFile) {
    const struct {
        const char* what;
        // Takes the fixture as an argument because the lambdas capture nothing, yet need
        // loadTape().
        std::function<void(DeckSnapshot&)> setUp;
    } cases[] = {
        {"a fresh deck", [](DeckSnapshot&) {}},
        {"a tape at 80, panned left, half way",
         [](DeckSnapshot& t) {
             t.loadTape();
             pressKeys("8FFF");
             scrollSlider(deck().TapeSlider, 50);
         }},
        {"once mode, a halved level, fast envelopes and both limits",
         [](DeckSnapshot& t) {
             t.loadTape();
             pressKeys("N7-E");
             pressKeys("Z3Z");  // the fade-out's limit, the fade halted
             pressKeys("X6X");  // the fade-in's limit
         }},
        {"muted at 60, panned right past the slider",
         [](DeckSnapshot& t) {
             t.loadTape();
             // Puts the slider far right by hand, so that the H below pans on from there.
             deck().PanSlider->SetValue(100);
             pressKeys("6MH");
         }},
        {"a level pushed past the slider's end", [](DeckSnapshot& t) {
             t.loadTape();
             pressKeys("0T");
         }},
        {"random play at the slowest envelopes",
         [](DeckSnapshot& t) {
             t.loadTape();
             pressKeys("QU");
         }},
        {"the master, muted",
         [](DeckSnapshot& t) {
             t.loadTape();
             pressKeys("4MV");
         }},
    };
    for (const auto& c : cases) {
        // SetUp runs once for the whole test, so each case has to clear what the one before it
        // left.
        fresh();
        c.setUp(*this);
        const SavedDeck taken = captureDeck(deck());
        const Shown before = shown();
        const std::string path = dir_.path("deck.json");
        // An empty string means the write succeeded; otherwise it holds the error. Every case
        // writes to the same path, so each write must replace the previous state.
        ASSERT_EQ(writeStateFile(path, taken), "") << c.what;
        const StateFileRead read = readStateFile(path);
        ASSERT_EQ(read.status, StateFileRead::Status::Read) << c.what << ": " << read.reason;

        // Without this second reset, a restore that did nothing would still pass, as the deck
        // would already show the expected state.
        fresh();
        restoreDeck(deck(), read.state);
        const SavedDeck back = captureDeck(deck());
        EXPECT_TRUE(back == taken) << c.what << "\ntaken:\n" << stateText(taken) << "back:\n" << stateText(back);
        EXPECT_EQ(shown(), before) << c.what << "\nnow: " << ::testing::PrintToString(shown())
                                   << "\nbefore: " << ::testing::PrintToString(before);
    }
}

TEST_F(DeckSnapshot, AMovedTapeCannotLoadAndTheRestStillApplies) {
    SavedDeck state;
    state.tape = dir_.path("moved away.wav");
    state.once = true;
    state.level = 40;
    state.pan = -20;
    state.envelopeMs = 100;
    restoreDeck(deck(), state);
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(0), "Cannot load moved away.wav");
    EXPECT_TRUE(deck().WxToggleButton1->GetValue());
    EXPECT_EQ(deck().WxSlider1->GetValue(), 40);
    EXPECT_EQ(deck().PanSlider->GetValue(), -20);
    // The envelope time of 100 set above shows as "f" in this field.
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(2), "f");
    EXPECT_EQ(sfilename, "");
}

// With no master up, a restored sync deck is a sync deck of the set all the
// same, and keeps trying; a master that comes up is found.
TEST_F(DeckSnapshot, ARestoredSyncDeckArmsOnceItsMasterAnswers) {
    loadTape();
    SavedDeck state = captureDeck(deck());
    // Only the role is set by hand, since no link exists yet; the rest is what the window really
    // held.
    state.role = SavedDeck::Role::Sync;
    restoreDeck(deck(), state);
    ASSERT_NE(deck().m_syncRestore, nullptr);
    EXPECT_TRUE(deck().m_syncRestore->trying());
    // The label still reads "Sync", not "...": the role is kept although no link is up.
    EXPECT_EQ(deck().WxButton4->GetLabel(), "Sync");
    EXPECT_EQ(captureDeck(deck()).role, SavedDeck::Role::Sync);

    // Destroyed when the test body ends, so the master is already gone when TearDown calls
    // fresh().
    MyServer master;
    ASSERT_TRUE(master.Create(kLinkService));
    EXPECT_TRUE(pumpUntil([] { return deck().WxButton4->GetLabel() == "..."; }, 5s)) << "the deck never armed";
    // The restore object is still there after the link is made; it has only stopped trying.
    EXPECT_FALSE(deck().m_syncRestore->trying());
    EXPECT_EQ(captureDeck(deck()).role, SavedDeck::Role::Sync);
}

}  // namespace
