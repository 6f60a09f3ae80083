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

    ChildProcess run({SPOOLWAVE_SOURCE_DIR "/scripts/run-headless", SPOOLWAVE_BIN_DIR "/app/spoolwave"}, {},
                     dir.path("stderr"));
    EXPECT_TRUE(waitFor([&] { return writtenSinceMarker(picture) != ""; }, 60s))
        << "no picture at " << picture << "\n" << fileText(dir.path("stderr"));
    // Ctrl+C, and time to stop what the script started (more than a plain stop waits).
    kill(run.pid(), SIGINT);
    EXPECT_EQ(run.waitForExit(20s), std::optional<int>(0)) << fileText(dir.path("stderr"));

    EXPECT_EQ(commandOutput("find " SPOOLWAVE_SOURCE_DIR " \\( -path '" SPOOLWAVE_SOURCE_DIR
                            "/build*' -o -path '" SPOOLWAVE_SOURCE_DIR "/.git' \\) -prune -o -newer " + marker +
                            " -print"),
              "");
}
