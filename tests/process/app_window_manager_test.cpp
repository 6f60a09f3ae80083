// The real deck process under a real window manager (openbox on a private
// display): where and how the window manager shows the window, and Alt+F4.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "deck_window.h"
#include "tape_files.h"
#include "toolkit_complaints.h"
#include "wait.h"

using namespace std::chrono_literals;

namespace {

class DeckUnderWindowManager : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display_.ready());
        deck_.emplace(std::vector<std::string>{SPOOLWAVE_BIN_DIR "/app/spoolwave"}, display_.env(),
                      dir_.path("stderr"));
        window_ = deckWindow(display_, deck_->pid());
        ASSERT_NE(window_, "") << "the deck window never appeared";
        // The window manager has taken the window once it has framed it.
        ASSERT_TRUE(waitFor([&] { return frameGeometry(display_, window_).has_value(); }, 10s));
    }

    std::string run(const std::string& command) { return commandOutput(command + " 2>/dev/null", display_.env()); }
    std::string props(const std::string& names) { return run("xprop -id " + window_ + " " + names); }

    // The window's size with the window manager's frame, as the performer sees it.
    std::pair<int, int> outerSize() {
        const std::optional<FrameGeometry> frame = frameGeometry(display_, window_);
        return frame ? std::make_pair(frame->width, frame->height) : std::make_pair(-1, -1);
    }

    TempDir dir_;
    PrivateDisplay display_{true};
    std::optional<ChildProcess> deck_;
    std::string window_;
};

}  // namespace

// Started with no arguments, the framed window stands in the middle of the screen.
TEST_F(DeckUnderWindowManager, StandsCentredOnTheScreen) {
    const std::string root = run("xwininfo -root");
    const auto number = [&root](const std::string& label) {
        const size_t at = root.find(label);
        return at == std::string::npos ? -1 : std::atoi(root.c_str() + at + label.size());
    };
    const int screenWidth = number("Width: "), screenHeight = number("Height: ");
    ASSERT_GT(screenWidth, 0);
    ASSERT_GT(screenHeight, 0);
    // Centred within a pixel: the frame's edges may split the spare room unevenly.
    const auto centred = [&](const FrameGeometry& frame) {
        return std::abs(2 * frame.x + frame.width - screenWidth) <= 2 &&
               std::abs(2 * frame.y + frame.height - screenHeight) <= 2;
    };
    std::optional<FrameGeometry> frame;
    EXPECT_TRUE(waitFor([&] {
        frame = frameGeometry(display_, window_);
        return frame && centred(*frame);
    }, 10s, [] { std::this_thread::sleep_for(50ms); }))
        << (frame ? std::to_string(frame->width) + "x" + std::to_string(frame->height) + " frame at " +
                        std::to_string(frame->x) + "," + std::to_string(frame->y)
                  : std::string("no frame"))
        << " on a " << screenWidth << "x" << screenHeight << " screen";
    EXPECT_EQ(toolkitComplaints(fileText(dir_.path("stderr"))), "");
}

TEST_F(DeckUnderWindowManager, IsAFixedSizeToolWindowThatStaysOnTop) {
    EXPECT_EQ(outerSize(), std::make_pair(317, 188));
    EXPECT_NE(props("WM_NAME").find("\"Spool Wave\""), std::string::npos);
    EXPECT_NE(props("_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos);
    const std::string state = props("_NET_WM_STATE");
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
    const std::string actions = props("_NET_WM_ALLOWED_ACTIONS");
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
    EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
    EXPECT_NE(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;

    // Asked for another size, the window manager keeps the deck's own.
    run("xdotool windowsize " + window_ + " 600 400");
    EXPECT_FALSE(waitFor([&] { return outerSize() != std::make_pair(317, 188); }, 1s));

    EXPECT_EQ(toolkitComplaints(fileText(dir_.path("stderr"))), "");
}

TEST_F(DeckUnderWindowManager, AltF4EndsTheDeckWithStatusZero) {
    run("xdotool windowactivate --sync " + window_);
    ASSERT_TRUE(waitFor([&] { return run("xdotool getactivewindow").find(window_) == 0; }, 5s));
    run("xdotool key alt+F4");
    EXPECT_EQ(deck_->waitForExit(10s), std::optional<int>(0));
    EXPECT_EQ(toolkitComplaints(fileText(dir_.path("stderr"))), "");
}

// Without a window manager nobody turns Alt+F4 into a close request: the keys
// go to the deck's key map, which has nothing for them, and the deck plays on.
TEST(DeckWithoutWindowManager, AltF4ClosesNothing) {
    TempDir dir;
    PrivateDisplay display(false);
    ASSERT_TRUE(display.ready());
    ChildProcess deck({SPOOLWAVE_BIN_DIR "/app/spoolwave"}, display.env(), dir.path("stderr"));
    std::string window;
    ASSERT_TRUE(waitFor([&] {
        std::istringstream ids(
            commandOutput("xdotool search --onlyvisible --name '^Spool Wave$' 2>/dev/null", display.env()));
        return static_cast<bool>(ids >> window);
    }, 20s));
    // With no window manager the keyboard follows the pointer.
    commandOutput("xdotool mousemove --window " + window + " 160 150 key alt+F4", display.env());
    EXPECT_EQ(deck.waitForExit(1s), std::nullopt);
    ASSERT_TRUE(deck.running());

    // The deck still takes keys: N turns it to once mode, shown in green.
    commandOutput("xdotool key n", display.env());
    const std::string png = dir.path("window.png");
    EXPECT_TRUE(waitFor([&] {
        commandOutput("import -window " + window + " " + png, display.env());
        return commandOutput("convert " + png + " -format '%[pixel:p{160,150}]' info:") == "srgb(0,137,24)";
    }, 5s, [] { std::this_thread::sleep_for(50ms); })) << "the deck no longer reacts to keys";
    EXPECT_EQ(toolkitComplaints(fileText(dir.path("stderr"))), "");
}
