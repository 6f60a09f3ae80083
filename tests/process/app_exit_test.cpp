// Closing a deck that plays a tape ends the process cleanly every time: the
// sound server's thread must stop before the tape it reads is freed, and a
// load that still decodes must end before the process does. The race itself
// is met many times over in-process (engine_teardown_test); here the whole
// process's way out.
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

// In a sanitizer build, what went wrong at the end (a thread still decoding
// into freed memory, a leak) is printed on standard error.
TEST(DeckExit, ClosingWhileATapeLoadsExitsWithZeroPrintingNothing) {
    TempDir dir;
    const std::string tape = dir.path("long.wav");
    ASSERT_TRUE(writeTone(tape, ToneSpec{.seconds = 60.0, .rate = 48000}));  // resampled: a long load
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "close " << i + 1);
        const std::string errors = dir.path("stderr" + std::to_string(i));
        DeckDriverProcess deck({.stderrPath = errors});
        ASSERT_TRUE(deck.ready());
        deck.send("load " + tape);
        deck.send("quit");
        ASSERT_TRUE(deck.waitForExit(10s));
        EXPECT_FALSE(deck.hasLine("ok load")) << "the tape had loaded before the close";
        ASSERT_TRUE(WIFEXITED(deck.exitStatus())) << "ended by signal " << WTERMSIG(deck.exitStatus());
        EXPECT_EQ(WEXITSTATUS(deck.exitStatus()), 0);
        EXPECT_EQ(fileText(errors), "");
    }
}
