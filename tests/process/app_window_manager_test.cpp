// The real deck process under a real window manager (openbox on a private
// display): how the window manager sees the window, and Alt+F4.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "child_process.h"
#include "tape_files.h"
#include "toolkit_complaints.h"
#include "wait.h"

using namespace std::chrono_literals;

namespace {

int numberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

class DeckUnderWindowManager : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display_.ready());
        deck_.emplace(std::vector<std::string>{SPOOLWAVE_BIN_DIR "/app/spoolwave"}, display_.env(),
                      dir_.path("stderr"));
        ASSERT_TRUE(waitFor([&] {
            std::istringstream ids(run("xdotool search --onlyvisible --name '^Spool Wave$'"));
            return static_cast<bool>(ids >> window_);
        }, 20s)) << "the deck window never appeared";
        // The window manager has taken the window once it has framed it.
        ASSERT_TRUE(waitFor([&] { return props("_NET_FRAME_EXTENTS").find("=") != std::string::npos; }, 10s));
    }

    std::string run(const std::string& command) { return commandOutput(command + " 2>/dev/null", display_.env()); }
    std::string props(const std::string& names) { return run("xprop -id " + window_ + " " + names); }

    // The window's size with the window manager's frame, as the performer sees it.
    std::pair<int, int> outerSize() {
        const std::string info = run("xwininfo -id " + window_);
        int left = 0, right = 0, top = 0, bottom = 0;
        const std::string extents = props("_NET_FRAME_EXTENTS");
        std::sscanf(extents.c_str() + extents.find('=') + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom);
        return {numberAfter(info, "Width: ") + left + right, numberAfter(info, "Height: ") + top + bottom};
    }

    TempDir dir_;
    PrivateDisplay display_{true};
    std::optional<ChildProcess> deck_;
    std::string window_;
};

}  // namespace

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
