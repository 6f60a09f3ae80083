// Files dropped onto the real deck window with the X drag-and-drop protocol, as
// a file manager drops them: on the client area, the tool bar or the status
// bar, the tape changes as Open changes it, and one that cannot be loaded
// leaves the playing tape alone.
#include <gtest/gtest.h>

#include <cmath>

#include "deck_window.h"
#include "monitor_recording.h"
#include "tape_files.h"
#include "toolkit_complaints.h"
#include "xdnd_source.h"
#include "private_sound_server.h"

using namespace std::chrono_literals;

namespace {

constexpr double kHeard = 0.05;
constexpr double kSilent = 0.002;

// Which side of the sink sounds over the next stretch: "left", "right", "both" or "none".
std::string sideHeard() {
    MonitorRecording recording;
    if (!recording.ok())
        return "no recording";
    constexpr std::size_t kFrames = 44100 / 4;
    waitFor([&] { return recording.frames() >= kFrames; }, 5s);
    const std::vector<std::int16_t> samples = recording.stop();
    const double left = rms(samples, 0, kFrames, 0), right = rms(samples, 0, kFrames, 1);
    if (left > kHeard && right < kSilent)
        return "left";
    if (right > kHeard && left < kSilent)
        return "right";
    return left > kHeard && right > kHeard ? "both" : "none";
}

std::vector<float> sidedTone(bool left, bool right) {
    std::vector<float> frames(44100 * 3 * 2);
    for (std::size_t i = 0; i < frames.size() / 2; ++i) {
        const float v = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 44100));
        frames[i * 2] = left ? v : 0.0f;
        frames[i * 2 + 1] = right ? v : 0.0f;
    }
    return frames;
}

}  // namespace

TEST(DeckWindowDrop, TakesTheFileOnEveryPartOfTheWindowAndKeepsPlaying) {
    ASSERT_TRUE(usePrivateSoundServer());
    TempDir dir;
    const std::string left = dir.path("left.wav"), right = dir.path("right side.wav"), text = dir.path("notes.txt");
    ASSERT_TRUE(writeFrames(left, sidedTone(true, false), 2, 44100));
    ASSERT_TRUE(writeFrames(right, sidedTone(false, true), 2, 44100));
    writeBytes(text, "no sound in here");

    PrivateDisplay display(false);
    ASSERT_TRUE(display.ready());
    ChildProcess deck({SPOOLWAVE_BIN_DIR "/app/spoolwave", left}, display.env(), dir.path("stderr"));
    const std::string window = deckWindow(display, deck.pid());
    ASSERT_NE(window, "");
    ASSERT_TRUE(waitForWaveform(display, window)) << "the tape did not load";
    commandOutput("xdotool mousemove --window " + window + " 160 150 key space", display.env());
    ASSERT_TRUE(waitFor([] { return sideHeard() == "left"; }, 5s));

    const unsigned long id = std::stoul(window);
    const struct {
        const char* part;
        int x, y;
        std::vector<std::string> files;
        const char* heard;
    } drops[] = {
        {"client area", 160, 150, {right, left}, "right"},
        {"tool bar", 17, 12, {left}, "left"},
        {"status bar", 60, 178, {right}, "right"},
        {"client area", 160, 150, {text, left}, "right"},
    };
    for (const auto& d : drops) {
        EXPECT_TRUE(dropFiles(display.name(), id, d.x, d.y, d.files, 10s)) << d.part << ": the drop was refused";
        EXPECT_TRUE(waitFor([&] { return sideHeard() == d.heard; }, 5s))
            << d.part << ": " << d.files.front() << " should leave " << d.heard << " heard, not " << sideHeard();
    }
    EXPECT_TRUE(deck.running());
    EXPECT_EQ(toolkitComplaints(fileText(dir.path("stderr"))), "");
}
