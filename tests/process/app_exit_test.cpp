// Closing a deck that plays a tape ends the process cleanly every time: the
// sound server's thread must stop before the tape it reads is freed. The race
// itself is met many times over in-process (engine_teardown_test); here the
// whole process's way out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "deck_driver_process.h"
#include "tape_files.h"

using namespace std::chrono_literals;

TEST(DeckExit, ClosingWhilePlayingALargeTapeAlwaysExitsWithZero) {
    TempDir dir;
    const std::string tape = dir.path("tape.wav");
    ASSERT_TRUE(writeTone(tape, ToneSpec{.seconds = 30.0}));  // 5 MB: a mapping of its own
    constexpr int kCloses = 8;
    for (int i = 0; i < kCloses; ++i) {
        SCOPED_TRACE(testing::Message() << "close " << i + 1);
        DeckDriverProcess deck;
        ASSERT_TRUE(deck.ready());
        ASSERT_TRUE(deck.command("load " + tape));
        ASSERT_TRUE(deck.command("play"));
        ASSERT_EQ(deck.state()["status"], "Playing");
        deck.send("quit");
        ASSERT_TRUE(deck.waitForExit(10s));
        ASSERT_TRUE(WIFEXITED(deck.exitStatus())) << "ended by signal " << WTERMSIG(deck.exitStatus());
        ASSERT_EQ(WEXITSTATUS(deck.exitStatus()), 0);
    }
}
