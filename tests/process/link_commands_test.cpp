// Master, Sync and the heartbeat's signal and drop, between real deck processes.
#include <sys/file.h>

#include <fcntl.h>

#include "link_fixture.h"

using namespace std::chrono_literals;

// Drives real deck processes by text commands and checks both ends of a link through the fields
// state() reports and the lines a deck prints. A test starts its decks, makes one the master and
// arms the others, in that order, since arming needs a master to link to. Moving the master's
// slider to 99 then stands in for a tape near its end, and a sync deck's slider at 30 for one that
// has played far enough to let go. What a later tick or the other process brings about is polled
// with waitFor.
TEST_F(LinkTest, EveryArmedDeckStartsOnTheSignalAndDropsItsLinkAtItsOwn30) {
    DeckDriverProcess master, first, second;
    start(master);
    start(first);
    start(second);
    makeMaster(master);
    arm(first);
    arm(second);
    EXPECT_EQ(master.state()["links"], "2");

    // Taken before the slider moves, so that only a signal-in printed from here on satisfies the
    // waits below.
    const std::size_t firstFrom = first.lineCount();
    const std::size_t secondFrom = second.lineCount();
    ASSERT_TRUE(master.command("slider 99"));  // the next tick reads 99 and signals
    EXPECT_TRUE(first.waitForLine("signal-in", 5s, firstFrom));
    EXPECT_TRUE(second.waitForLine("signal-in", 5s, secondFrom));
    EXPECT_EQ(first.state()["sync"], "0");
    EXPECT_EQ(second.state()["sync"], "0");
    // The signal clears the sync flag but not the link: the button keeps its dots until the deck
    // reaches its own 30.
    EXPECT_EQ(first.state()["sync_button"], "...");

    ASSERT_TRUE(first.command("slider 30"));
    EXPECT_TRUE(waitFor([&] { return first.state()["sync_button"] == "Sync"; }, 5s));
    EXPECT_EQ(first.state()["client"], "0");
    // The first deck's drop leaves the second one linked, so the master goes from 2 links to 1,
    // not to 0.
    EXPECT_EQ(second.state()["sync_button"], "...");
    EXPECT_TRUE(waitFor([&] { return master.state()["links"] == "1"; }, 5s));

    // A tape that passes 30 % between two ticks has reached it too.
    ASSERT_TRUE(second.command("slider 31"));
    EXPECT_TRUE(waitFor([&] { return second.state()["sync_button"] == "Sync"; }, 5s));
    EXPECT_TRUE(waitFor([&] { return master.state()["links"] == "0"; }, 5s));
}

TEST_F(LinkTest, MasterWhileAnotherRunsChangesNothingAndDisplacesNoLink) {
    DeckDriverProcess master, armed, other;
    start(master);
    start(armed);
    start(other);
    makeMaster(master);
    arm(armed);

    const std::size_t from = other.lineCount();
    ASSERT_TRUE(other.command("master"));
    const auto s = other.state();
    EXPECT_EQ(s.at("master_button"), "Master");
    EXPECT_EQ(s.at("master_text"), "");
    EXPECT_EQ(s.at("server"), "0");
    EXPECT_EQ(s.at("colour"), "120,0,0");
    // Unlike a failed Create, which shows a message, pressing Master while another deck holds the
    // service is silent.
    EXPECT_FALSE(other.hasLine("message", from));

    // The probe came and went; the armed deck still gets the signal.
    const std::size_t armedFrom = armed.lineCount();
    ASSERT_TRUE(master.command("slider 99"));
    EXPECT_TRUE(armed.waitForLine("signal-in", 5s, armedFrom));
    EXPECT_EQ(armed.state()["sync"], "0");
}

TEST_F(LinkTest, MasterSaysSoWhenTheServiceCannotBeCreated) {
    DeckDriverProcess deck;
    start(deck);
    // Another holder of the master lock, with no service to find: the probe
    // fails and so does Create.
    ASSERT_EQ(mkdir(linkDir().c_str(), 0700), 0);
    // The deck is already running, so it cannot inherit this descriptor. A flock lasts until every
    // copy of its descriptor is closed, and an inherited copy could outlive the close below.
    const int lock = open((linkDir() + "/4242.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);

    const std::size_t from = deck.lineCount();
    ASSERT_TRUE(deck.command("master"));
    EXPECT_TRUE(deck.hasLine("message Could not create master deck|Message|5", from));
    const auto s = deck.state();
    EXPECT_EQ(s.at("master_button"), "Master");
    EXPECT_EQ(s.at("server"), "0");
    EXPECT_EQ(s.at("colour"), "120,0,0");
    close(lock);

    // Once the lock is free the same deck becomes master.
    ASSERT_TRUE(deck.command("master"));
    EXPECT_EQ(deck.state()["master_button"], "Reset");
}

TEST_F(LinkTest, ResetGoesBackToTheModeColourOfTheMoment) {
    struct Case {
        bool toggleWhileMaster;
        const char* colour;
    };
    // Without a toggle, Reset brings back 120,0,0; with one made while the master colour 170,0,255
    // was showing, it gives 0,137,24. A colour saved when Master was pressed would fail the second
    // case.
    for (const Case c : {Case{false, "120,0,0"}, Case{true, "0,137,24"}}) {
        SCOPED_TRACE(c.colour);
        DeckDriverProcess deck;
        start(deck);
        makeMaster(deck);
        auto s = deck.state();
        EXPECT_EQ(s.at("master_button"), "Reset");
        EXPECT_EQ(s.at("master_text"), "Master");
        EXPECT_EQ(s.at("colour"), "170,0,255");
        if (c.toggleWhileMaster) {
            ASSERT_TRUE(deck.command("toggle"));
        }
        ASSERT_TRUE(deck.command("master"));  // the button now reads Reset
        s = deck.state();
        EXPECT_EQ(s.at("master_button"), "Master");
        EXPECT_EQ(s.at("master_text"), "");
        EXPECT_EQ(s.at("server"), "0");
        EXPECT_EQ(s.at("colour"), c.colour);
    }
}

TEST_F(LinkTest, SyncWithoutMasterStaysUnlinkedAndCancelLeavesSyncSet) {
    DeckDriverProcess deck;
    start(deck);
    ASSERT_TRUE(deck.command("sync"));
    auto s = deck.state();
    EXPECT_EQ(s.at("sync_button"), "Sync");
    EXPECT_EQ(s.at("client"), "0");

    DeckDriverProcess master;
    start(master);
    makeMaster(master);
    arm(deck);
    // The same command arms and cancels. Cancelling drops the client but leaves sync at 1, whereas
    // a signal sets it to 0.
    ASSERT_TRUE(deck.command("sync"));  // cancel before any signal
    s = deck.state();
    EXPECT_EQ(s.at("sync_button"), "Sync");
    EXPECT_EQ(s.at("client"), "0");
    EXPECT_EQ(s.at("sync"), "1");
    EXPECT_TRUE(waitFor([&] { return master.state()["links"] == "0"; }, 5s));
}

TEST_F(LinkTest, AMasterThatSyncsToItselfSendsNothingAndDropsAt30) {
    DeckDriverProcess deck;
    start(deck);
    makeMaster(deck);
    arm(deck);  // links to its own service
    const std::size_t from = deck.lineCount();
    ASSERT_TRUE(deck.command("slider 99"));
    ASSERT_TRUE(deck.command("state"));
    // The return to 0 shows that the tick which read 99 has acted. Checking for signal-out any
    // earlier could pass merely because nothing had happened yet.
    EXPECT_TRUE(waitFor([&] { return deck.state()["slider"] == "0"; }, 5s));
    EXPECT_FALSE(deck.hasLine("signal-out", from));
    ASSERT_TRUE(deck.command("slider 30"));
    EXPECT_TRUE(waitFor([&] { return deck.state()["sync_button"] == "Sync"; }, 5s));
    // Only the client end goes at 30; the deck stays master and its service stays up.
    EXPECT_EQ(deck.state()["server"], "1");
}
