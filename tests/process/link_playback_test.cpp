// The signal as the performer hears of it: tapes that really play.
#include "link_fixture.h"
#include "tape_files.h"

using namespace std::chrono_literals;

namespace {

int sliderOf(DeckDriverProcess& deck) {
    const auto s = deck.state();
    return s.count("slider") ? std::stoi(s.at("slider")) : -1;
}

}  // namespace

TEST_F(LinkTest, TheSignalStartsTheArmedTapeFromItsBeginning) {
    TempDir dir;
    const std::string tape = dir.path("tape.wav");
    ASSERT_TRUE(writeTone(tape, ToneSpec{.seconds = 4.0}));
    DeckDriverProcess master, armed;
    start(master);
    start(armed);
    makeMaster(master);
    ASSERT_TRUE(armed.command("load " + tape));
    ASSERT_TRUE(armed.command("seek 50"));  // paused half way
    ASSERT_TRUE(waitFor([&] { return sliderOf(armed) == 50; }, 5s));
    arm(armed);

    const std::size_t from = armed.lineCount();
    ASSERT_TRUE(master.command("slider 99"));
    ASSERT_TRUE(armed.waitForLine("signal-in", 5s, from));
    // From the beginning, and moving: 1 % of this tape is 40 ms.
    EXPECT_TRUE(waitFor([&] { const int v = sliderOf(armed); return v >= 1 && v < 30; }, 5s));
    EXPECT_EQ(armed.state()["sync"], "0");
    EXPECT_EQ(armed.state()["status"], "Playing");
    // It drops its link on reaching its own 30 %.
    EXPECT_TRUE(waitFor([&] { return armed.state()["sync_button"] == "Sync"; }, 5s));
    EXPECT_TRUE(waitFor([&] { return master.state()["links"] == "0"; }, 5s));
}

TEST_F(LinkTest, AMasterSignalsOnEveryTickWhileItsTapeStandsAt99) {
    TempDir dir;
    const std::string tape = dir.path("tape.wav");
    ASSERT_TRUE(writeTone(tape, ToneSpec{.seconds = 10.0}));  // 100 ms at 99 %
    DeckDriverProcess master, armed;
    start(master);
    start(armed);
    makeMaster(master);
    arm(armed);
    ASSERT_TRUE(master.command("load " + tape));
    ASSERT_TRUE(master.command("seek 97"));
    ASSERT_TRUE(master.command("play"));
    ASSERT_TRUE(master.waitForLine("signal-out 1", 5s));
    // Several ticks fall into the band; the armed deck answers each and acts on the first.
    EXPECT_TRUE(master.waitForLine("signal-out 3", 2s));
    EXPECT_TRUE(armed.waitForLine("signal-in 3", 2s));
    EXPECT_EQ(armed.state()["sync"], "0");
}
