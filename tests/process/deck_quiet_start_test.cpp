// A deck prints nothing at start, however early its first command comes. While
// a window manager frames the new window, wxGTK lays it out for a moment at
// the size of its decorations; a command that changes the status bar then must
// not reach GDK with a rectangle of negative height.
#include <gtest/gtest.h>

#include "child_process.h"
#include "deck_driver_process.h"
#include "tape_files.h"

using namespace std::chrono_literals;

TEST(DeckStart, ACommandAtOnceLeavesStandardErrorEmpty) {
    PrivateDisplay display(true);
    ASSERT_TRUE(display.ready());
    TempDir dir;
    ASSERT_TRUE(writeTone(dir.path("tone.wav"), ToneSpec{.seconds = 0.5}));
    for (int start = 0; start < 6; ++start) {
        SCOPED_TRACE(start);
        const std::string stderrPath = dir.path("stderr" + std::to_string(start));
        {
            DeckDriverProcess deck({.env = display.env(), .stderrPath = stderrPath});
            deck.send("load " + dir.path(start % 2 == 0 ? "tone.wav" : "missing.wav"));
            deck.send("play");
            ASSERT_TRUE(deck.waitForLine("ok play", 20s));
        }
        EXPECT_EQ(fileText(stderrPath), "");
    }
}
