// The headless part of scripts/run: it shows the deck on a private display and
// saves its picture, writing nowhere in the checkout but build/, so that a
// user's checkout is left as it was.
#include <gtest/gtest.h>

#include <signal.h>

#include "child_process.h"
#include "tape_files.h"
#include "wait.h"

using namespace std::chrono_literals;

TEST(HeadlessRun, SavesThePictureUnderBuildAndLeavesTheCheckoutAlone) {
    TempDir dir;
    const std::string marker = dir.path("before");
    writeBytes(marker, "");
    const std::string picture = SPOOLWAVE_SOURCE_DIR "/build/deck.png";
    const auto writtenSinceMarker = [&](const std::string& where) {
        return commandOutput("find " + where + " -newer " + marker + " -print 2>/dev/null");
    };

    // Its output goes with its errors, so that the test can see when it asks for Ctrl+C.
    ChildProcess run({"bash", "-c", "exec \"$0\" \"$@\" >&2", SPOOLWAVE_SOURCE_DIR "/scripts/run-headless",
                      SPOOLWAVE_BIN_DIR "/app/spoolwave"},
                     {}, dir.path("output"));
    EXPECT_TRUE(waitFor([&] { return fileText(dir.path("output")).find("press Ctrl+C") != std::string::npos; }, 60s))
        << fileText(dir.path("output"));
    EXPECT_NE(writtenSinceMarker(picture), "") << "no picture at " << picture;
    // Ctrl+C once the script asks for it, as a performer would (bash can lose a
    // SIGINT that arrives while it forks the picture checks), and time to stop
    // what the script started (more than a plain stop waits).
    kill(run.pid(), SIGINT);
    EXPECT_EQ(run.waitForExit(20s), std::optional<int>(0)) << fileText(dir.path("output"));

    EXPECT_EQ(commandOutput("find " SPOOLWAVE_SOURCE_DIR " \\( -path '" SPOOLWAVE_SOURCE_DIR
                            "/build*' -o -path '" SPOOLWAVE_SOURCE_DIR "/.git' \\) -prune -o -newer " + marker +
                            " -print"),
              "");
}
