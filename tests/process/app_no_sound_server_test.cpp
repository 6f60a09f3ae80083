// With no sound server to reach, the real deck still comes up at once with its
// whole window: the audio start-up fails fast and nothing else depends on it.
// Its status bar and standard error say what is missing; the file is not blamed.
// It waits for its server, and plays once one answers; one that answers at
// another rate it names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "child_process.h"
#include "deck_driver_process.h"
#include "monitor_recording.h"
#include "private_jack_server.h"
#include "private_sound_server.h"
#include "tape_files.h"
#include "toolkit_complaints.h"
#include "wait.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct StartedDeck {
    Clock::duration startUp;  // from start to a visible window
    std::string screenshot;   // PNG of the window, as drawn
    std::string stderrText;
};

// Starts a deck on the display, waits for its window, photographs it and ends it.
StartedDeck startDeck(const PrivateDisplay& display, EnvChanges env, const TempDir& dir, const std::string& tag,
                      const std::vector<std::string>& arguments = {}) {
    env.merge(display.env());
    const std::string stderrPath = dir.path(tag + ".stderr");
    const Clock::time_point start = Clock::now();
    std::vector<std::string> argv{SPOOLWAVE_BIN_DIR "/app/spoolwave"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess deck(argv, env, stderrPath);
    std::string window;
    waitFor([&] {
        std::istringstream ids(
            commandOutput("xdotool search --onlyvisible --name '^Spool Wave$' 2>/dev/null", display.env()));
        return static_cast<bool>(ids >> window);
    }, 20s);
    StartedDeck result{Clock::now() - start, "", ""};
    if (window.empty()) {
        deck.stop();
        result.stderrText = fileText(stderrPath);
        return result;
    }
    // Drawn once the background shows the loop colour and the status bar its text.
    const std::string png = dir.path(tag + ".png");
    waitFor([&] {
        commandOutput("import -window " + window + " " + png, display.env());
        const std::string background = commandOutput("convert " + png + " -format '%[pixel:p{160,150}]' info:");
        const std::string statusText = commandOutput(
            "convert " + png + " -gravity south -crop 0x20+0+0 -format '%[fx:minima.r<0.5 && maxima.r>0.8]' info:");
        return background == "srgb(120,0,0)" && statusText == "1";
    }, 10s, [] { std::this_thread::sleep_for(50ms); });
    result.screenshot = fileText(png);
    deck.stop();
    result.stderrText = fileText(stderrPath);
    return result;
}

}  // namespace

TEST(DeckWithoutSoundServer, WindowComesUpWholeAndAtOnce) {
    TempDir dir;
    PrivateDisplay display(false);
    ASSERT_TRUE(display.ready());

    StartedDeck withServer = startDeck(display, {}, dir, "with-server");
    ASSERT_FALSE(withServer.screenshot.empty()) << "no window with a sound server\n" << withServer.stderrText;

    // No server at that address, and none started on demand; or JACK asked
    // for with no JACK server running.
    const struct {
        const char* tag;
        EnvChanges env;
        std::vector<std::string> arguments;
        std::string said;  // the one line on standard error, in part
    } cases[] = {
        {"without-server", {{"PULSE_SERVER", "unix:" + dir.path("no-server")}}, {},
         "spoolwave: no sound server answers, neither a JACK server nor a PulseAudio server (PULSE_SERVER=unix:" +
             dir.path("no-server") + "): start"},
        {"without-jack", {{"JACK_DEFAULT_SERVER", "spoolwave-no-such-server"}}, {"--audio=jack"},
         "spoolwave: no JACK server (JACK_DEFAULT_SERVER=spoolwave-no-such-server) is running: start one"},
    };
    for (const auto& c : cases) {
        StartedDeck without = startDeck(display, c.env, dir, c.tag, c.arguments);
        ASSERT_FALSE(without.screenshot.empty()) << c.tag << ": no window\n" << without.stderrText;

        // Start-up time on this machine varies with its load; what the missing
        // server may add is less than a second. A deck that waits on the
        // missing server is slow every time; one the machine held up is
        // timed again, side by side with a deck that has its server.
        if (without.startUp >= withServer.startUp + 1s) {
            std::printf("%s: slow to start once, timed again\n", c.tag);
            withServer = startDeck(display, {}, dir, "with-server");
            without = startDeck(display, c.env, dir, c.tag, c.arguments);
            ASSERT_FALSE(without.screenshot.empty()) << c.tag << ": no window\n" << without.stderrText;
        }
        EXPECT_LT(without.startUp, withServer.startUp + 1s)
            << c.tag << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(without.startUp).count()
            << " ms against " << std::chrono::duration_cast<std::chrono::milliseconds>(withServer.startUp).count()
            << " ms";
        // The same window above the status bar, which says what is missing.
        const auto aboveStatusBar = [&](const std::string& tag) {
            const std::string png = dir.path(tag + ".png");
            commandOutput("convert " + png + " -crop 317x160+0+0 +repage " + png + ".top.png");
            return png + ".top.png";
        };
        const std::string differing = commandOutput("compare -metric AE " + aboveStatusBar("with-server") + " " +
                                                    aboveStatusBar(c.tag) + " null: 2>&1");
        EXPECT_EQ(differing, "0") << c.tag << ": pixels that differ between the two windows";
        EXPECT_EQ(toolkitComplaints(without.stderrText), "") << c.tag;
        EXPECT_EQ(without.stderrText.rfind(c.said, 0), 0u) << c.tag << ": " << without.stderrText;
        EXPECT_EQ(std::count(without.stderrText.begin(), without.stderrText.end(), '\n'), 1) << without.stderrText;
    }
}

// The status bar says so, and a tape loaded then does not blame the file.
// Once a server answers, the deck plays that tape without being restarted.
TEST(DeckWithoutSoundServer, SaysSoAndPlaysItsTapeOnceAServerAnswers) {
    TempDir dir;
    PrivateDisplay display(false);
    ASSERT_TRUE(display.ready());
    const std::string tape = dir.path("fine.wav");
    ASSERT_TRUE(writeTone(tape, ToneSpec{.seconds = 0.5}));
    EnvChanges env = display.env();
    env["PULSE_SERVER"] = "unix:" + dir.path("no-server");
    DeckDriverProcess deck({.env = env, .stderrPath = dir.path("stderr"), .args = {"--audio=pulse"}});
    ASSERT_TRUE(deck.ready());
    auto s = deck.state();
    EXPECT_EQ(s["name"], "No_sound_server");
    EXPECT_EQ(s["notice"], "1");
    ASSERT_TRUE(deck.command("load " + tape));
    ASSERT_TRUE(deck.command("play"));
    s = deck.state();
    EXPECT_EQ(s["name"], "No_sound_server");
    EXPECT_EQ(s["notice"], "1");

    PrivateSoundServer server(dir.path("no-server"));
    ASSERT_TRUE(server.ready());
    EXPECT_TRUE(waitFor([&] { return deck.state()["notice"] == "0"; }, 10s)) << fileText(dir.path("stderr"));
    s = deck.state();
    EXPECT_EQ(s["name"], "fine.wav");
    EXPECT_EQ(s["status"], "Playing");
    EXPECT_TRUE(heardWithin(10s)) << "not heard\n" << fileText(dir.path("stderr"));
    EXPECT_NE(fileText(dir.path("stderr")).find("spoolwave: a PulseAudio server (PULSE_SERVER=unix:" +
                                                 dir.path("no-server") + ") answers: the deck plays\n"),
              std::string::npos)
        << fileText(dir.path("stderr"));
    unsetenv("PULSE_SERVER");
}

// A JACK server that answers at last, but at another rate than the one the
// deck holds its tapes at, is not taken, and the deck says at which rate.
TEST(DeckWithoutSoundServer, SaysAtWhichRateAServerThatAnswersAtAnotherRateRuns) {
    TempDir dir;
    PrivateDisplay display(false);
    ASSERT_TRUE(display.ready());
    const std::string name = "spoolwave-late-" + std::to_string(getpid());
    EnvChanges env = display.env();
    env["JACK_DEFAULT_SERVER"] = name;
    DeckDriverProcess deck({.env = env, .stderrPath = dir.path("stderr"), .args = {"--audio=jack"}});
    ASSERT_TRUE(deck.ready());
    EXPECT_EQ(deck.state()["name"], "No_sound_server");

    PrivateJackServer server(48000, 512, dir.path("jackd.log"), name);
    ASSERT_TRUE(server.ready());
    EXPECT_TRUE(waitFor([&] { return deck.state()["name"] == "Sound_server_at_48000_Hz"; }, 10s))
        << deck.state()["name"] << "\n" << fileText(dir.path("stderr"));
    EXPECT_NE(fileText(dir.path("stderr")).find("spoolwave: a JACK server (JACK_DEFAULT_SERVER=" + name +
                                                 ") answers at 48000 Hz, but the deck's tapes are held at 44100 Hz"),
              std::string::npos)
        << fileText(dir.path("stderr"));
    EXPECT_EQ(deck.state()["notice"], "1");
}
