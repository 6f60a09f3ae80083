// The real deck's command line: answers and mistakes with the exit status and
// stream a shell script expects, a tape given at start, the toolkit's own
// --display, and the window placed where --position says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "deck_driver_process.h"
#include "deck_window.h"
#include "monitor_recording.h"
#include "tape_files.h"
#include "toolkit_complaints.h"
#include "private_sound_server.h"

using namespace std::chrono_literals;

namespace {

const std::string kDeck = SPOOLWAVE_BIN_DIR "/app/spoolwave";

struct Answer {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the deck with the given arguments and no display at all.
Answer runWithoutDisplay(const std::string& arguments, const TempDir& dir) {
    const std::string out = dir.path("out"), err = dir.path("err");
    const std::string status = commandOutput("env -u DISPLAY -u WAYLAND_DISPLAY " + kDeck + " " + arguments + " >" + out + " 2>" + err +
                                             "; echo $?");
    return {std::atoi(status.c_str()), fileText(out), fileText(err)};
}

// What a heard tone at half scale is far above, and silence far below.
constexpr double kHeard = 0.05;

double loudnessOver(std::chrono::milliseconds span) {
    MonitorRecording recording;
    if (!recording.ok())
        return -1;
    const std::size_t frames = static_cast<std::size_t>(span.count()) * 44100 / 1000;
    waitFor([&] { return recording.frames() >= frames; }, span + 5s);
    const std::vector<std::int16_t> samples = recording.stop();
    return rms(samples, 0, frames);
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
    TempDir dir;
    for (const char* arguments : {"--help", "-h", "--position=1,2 --help"}) {
        const Answer answer = runWithoutDisplay(arguments, dir);
        EXPECT_EQ(answer.status, 0) << arguments;
        EXPECT_EQ(answer.out.rfind("Usage: spoolwave [OPTIONS] [FILE]\n", 0), 0u) << arguments << "\n" << answer.out;
        EXPECT_NE(answer.out.find("--position=X,Y"), std::string::npos) << answer.out;
        EXPECT_EQ(answer.err, "") << arguments;
    }
    const Answer version = runWithoutDisplay("--version", dir);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("spoolwave ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << "one line: " << version.out;
    EXPECT_EQ(version.err, "");
}

TEST(CommandLine, MistakesPrintTheUsageOnStandardErrorAndExitWithStatusTwo) {
    TempDir dir;
    const struct {
        const char* arguments;
        const char* complaint;
    } cases[] = {
        {"--bogus", "bogus"},
        {"-x", "x"},
        {"--position", "position"},
        {"--position=10", "10"},
        {"--position=10,-5", "10,-5"},
        {"one.wav two.wav", "two.wav"},
    };
    for (const auto& c : cases) {
        const Answer answer = runWithoutDisplay(c.arguments, dir);
        EXPECT_EQ(answer.status, 2) << c.arguments;
        EXPECT_EQ(answer.out, "") << c.arguments;
        EXPECT_EQ(answer.err.rfind("spoolwave: ", 0), 0u) << c.arguments << "\n" << answer.err;
        EXPECT_NE(answer.err.substr(0, answer.err.find('\n')).find(c.complaint), std::string::npos)
            << c.arguments << "\n" << answer.err;
        EXPECT_NE(answer.err.find("\nUsage: spoolwave [OPTIONS] [FILE]\n"), std::string::npos) << answer.err;
    }
}

// No display to open is no crash: one line says which display failed, and
// the status (1) says the deck could not start.
TEST(CommandLine, WithoutADisplayTheDeckSaysWhichInOneLineAndFails) {
    TempDir dir;
    const struct {
        const char* arguments;
        const char* said;
    } cases[] = {
        {"", "spoolwave: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
        {"--position=10,10 some.wav", "spoolwave: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
        {"--display=:4242", "spoolwave: cannot open display ':4242'\n"},
    };
    for (const auto& c : cases) {
        const Answer answer = runWithoutDisplay(c.arguments, dir);
        EXPECT_EQ(answer.status, 1) << c.arguments << "\n" << answer.err;
        EXPECT_EQ(answer.err, c.said) << c.arguments;
        EXPECT_EQ(answer.out, "") << c.arguments;
    }
}

TEST(CommandLine, TheToolkitsDisplayOptionIsTaken) {
    TempDir dir;
    PrivateDisplay display(false);
    ASSERT_TRUE(display.ready());
    ChildProcess deck({kDeck, "--display=" + display.name()}, {{"DISPLAY", std::nullopt}}, dir.path("stderr"));
    EXPECT_NE(deckWindow(display, deck.pid()), "") << fileText(dir.path("stderr"));
    EXPECT_EQ(toolkitComplaints(fileText(dir.path("stderr"))), "");
}

// A deck started with a file beside a test driver deck on the same display:
// the driver's status bar, after OpenTape, shows what the name field must show.
// The driver's window is centred; the deck's stands clear of it, top left.
class DeckStartedWithAFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(usePrivateSoundServer());
        ASSERT_TRUE(display_.ready());
        const char* outer = std::getenv("DISPLAY");
        outerDisplay_ = outer != nullptr ? std::optional<std::string>(outer) : std::nullopt;
        setenv("DISPLAY", display_.name().c_str(), 1);
        driver_.emplace();
        ASSERT_TRUE(driver_->ready());
        driverWindow_ = deckWindow(display_, driver_->pid());
        ASSERT_NE(driverWindow_, "");
    }

    void TearDown() override {
        driver_.reset();
        if (outerDisplay_)
            setenv("DISPLAY", outerDisplay_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // The name field the driver shows once it has opened path.
    std::string nameFieldAfterOpening(const std::string& path) {
        const std::string png = dir_.path("driver-" + std::to_string(shots_++) + ".png");
        if (!driver_->command("load " + path) || !photographDrawn(display_, driverWindow_, png))
            return "";
        return nameField(png);
    }

    std::string nameFieldOfDriverAtStart() {
        const std::string png = dir_.path("driver-start.png");
        return photographDrawn(display_, driverWindow_, png) ? nameField(png) : "";
    }

    TempDir dir_;
    PrivateDisplay display_{false};
    std::optional<std::string> outerDisplay_;
    std::optional<DeckDriverProcess> driver_;
    std::string driverWindow_;
    int shots_ = 0;
};

TEST_F(DeckStartedWithAFile, ShowsItsNameAndPlaysItOnSpace) {
    const std::string tape = dir_.path("first take.wav");
    ASSERT_TRUE(writeTone(tape, ToneSpec{.seconds = 3.0}));
    const std::string empty = nameFieldOfDriverAtStart();

    ChildProcess deck({kDeck, "--position=0,0", tape}, display_.env(), dir_.path("stderr"));
    const std::string window = deckWindow(display_, deck.pid());
    ASSERT_NE(window, "");
    ASSERT_TRUE(waitForWaveform(display_, window)) << "the tape did not load";
    const std::string png = dir_.path("deck.png");
    ASSERT_TRUE(photographDrawn(display_, window, png));
    const std::string shown = nameField(png);
    EXPECT_GT(differingPixels(shown, empty), 0) << "the name field still shows no tape";
    EXPECT_EQ(differingPixels(shown, nameFieldAfterOpening(tape)), 0) << "not the name OpenTape shows";

    // Loaded, not playing: Space plays it (the keyboard follows the pointer without a window manager).
    EXPECT_LT(loudnessOver(300ms), kHeard);
    commandOutput("xdotool mousemove --window " + window + " 160 150 key space", display_.env());
    EXPECT_TRUE(waitFor([] { return loudnessOver(200ms) > kHeard; }, 5s)) << "the tape is not heard";
    EXPECT_EQ(toolkitComplaints(fileText(dir_.path("stderr"))), "");
}

TEST_F(DeckStartedWithAFile, ThatCannotBeLoadedSaysSoAndComesUpAsUsual) {
    const std::string bad = dir_.path("not audio.wav");
    writeBytes(bad, "RIFF this is no sound");

    ChildProcess deck({kDeck, "--position=0,0", bad}, display_.env(), dir_.path("stderr"));
    const std::string window = deckWindow(display_, deck.pid());
    ASSERT_NE(window, "");
    const std::string png = dir_.path("deck.png");
    const std::string cannotLoad = nameFieldAfterOpening(bad);
    // Once the load has failed: first the field says the file is loading.
    EXPECT_TRUE(waitFor([&] {
        return photographDrawn(display_, window, png) && differingPixels(nameField(png), cannotLoad) == 0;
    }, 10s)) << "not \"Cannot load not audio.wav\"";

    // The deck takes keys as usual: N turns it to once mode.
    commandOutput("xdotool mousemove --window " + window + " 160 150 key n", display_.env());
    EXPECT_TRUE(photographDrawn(display_, window, png, "srgb(0,137,24)"));
    EXPECT_TRUE(deck.running());
    EXPECT_EQ(toolkitComplaints(fileText(dir_.path("stderr"))), "");
}

// On the test display's one 1280x800 screen: a position the framed window
// fits at is kept; one that would put it off the screen, wholly or in part,
// is moved just far enough to show it whole.
TEST(DeckWithAPosition, ItsFramedWindowStandsThereOrWholeOnTheScreenUnderAWindowManager) {
    TempDir dir;
    PrivateDisplay display(true);
    ASSERT_TRUE(display.ready());
    const struct {
        const char* asked;
        const char* stands;
    } cases[] = {
        {"0,0", "0,0"}, {"963,612", "963,612"}, {"5000,5000", "963,612"}, {"1200,10", "963,10"},
    };
    for (const auto& c : cases) {
        const std::string at = c.asked;
        ChildProcess deck({kDeck, "--position=" + at}, display.env(), dir.path("stderr"));
        const std::string window = deckWindow(display, deck.pid());
        ASSERT_NE(window, "") << at;
        const auto frameCorner = [&] {
            const std::optional<FrameGeometry> frame = frameGeometry(display, window);
            return frame ? std::to_string(frame->x) + "," + std::to_string(frame->y) : std::string("unknown");
        };
        EXPECT_TRUE(waitFor([&] { return frameCorner() == c.stands; }, 10s,
                            [] { std::this_thread::sleep_for(50ms); }))
            << "asked for " << at << ", stands at " << frameCorner() << " instead of " << c.stands;
        EXPECT_EQ(toolkitComplaints(fileText(dir.path("stderr"))), "");
    }
}
