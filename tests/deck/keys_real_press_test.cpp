// Real key presses through the X server (XTest, by xdotool): the physical keys
// GTK reports with codes of their own, modifiers, and keypad keys.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "deck_colours.h"
#include "deck_test.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

unsigned long deckWindowId() { return GDK_WINDOW_XID(gtk_widget_get_window(deck().GetHandle())); }

// XTest keys go to the X focus, so the deck window takes it first.
bool focusDeck() {
    const std::string command = "xdotool windowfocus --sync " + std::to_string(deckWindowId());
    if (std::system(command.c_str()) != 0)
        return false;
    deck().WxButton4->SetFocus();
    return pumpUntil([] { return wxWindow::FindFocus() == deck().WxButton4; }, 2s);
}

bool typeKeys(const std::string& keys) { return std::system(("xdotool key --delay 10 " + keys).c_str()) == 0; }

class RealKeyPresses : public testing::Test {
protected:
    void SetUp() override {
        resetDeckToStartState();
        ASSERT_TRUE(focusDeck());
    }
    void TearDown() override { resetDeckToStartState(); }
};

TEST_F(RealKeyPresses, PhysicalKeysSetTheLevel) {
    struct Case {
        const char* keys;  // xdotool key names
        int level;
        int levelAfter;
    };
    const Case cases[] = {
        {"grave", 50, 0},        {"shift+grave", 50, 0}, {"minus", 50, 25},     {"shift+minus", 50, 25},
        {"equal", 30, 60},       {"shift+equal", 30, 60}, {"5", 20, 50},        {"0", 20, 100},
        {"shift+5", 20, 50},     {"KP_5", 20, 50},        {"KP_0", 20, 100},     {"KP_Add", 30, 60},
        {"KP_Subtract", 50, 25},
    };
    for (const Case& c : cases) {
        resetDeckToStartState();
        deck().WxSlider1->SetValue(c.level);
        vol = static_cast<float>(c.level);
        ASSERT_TRUE(typeKeys(c.keys));
        EXPECT_TRUE(pumpUntil([&] { return deck().WxSlider1->GetValue() == c.levelAfter; }, 2s)) << c.keys;
        EXPECT_EQ(vol, static_cast<float>(c.levelAfter)) << c.keys;
    }
}

// A key that should do nothing is followed by T: once T's step is seen, the
// key before it has been handled too.
TEST_F(RealKeyPresses, UnmappedKeysDoNothing) {
    for (const char* key : {"a", "Left", "F4", "Return", "KP_Decimal"}) {
        resetDeckToStartState();
        deck().WxSlider1->SetValue(40);
        ASSERT_TRUE(typeKeys(std::string(key) + " t"));
        EXPECT_TRUE(pumpUntil([] { return deck().WxSlider1->GetValue() != 40; }, 2s)) << key;
        EXPECT_EQ(deck().WxSlider1->GetValue(), 50) << key;
        EXPECT_EQ(what, "d") << key;
        EXPECT_EQ(deck().GetBackgroundColour(), kLoopColour) << key;
        EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Stopped") << key;
    }
}

TEST_F(RealKeyPresses, ModifiersChangeNothing) {
    for (const char* key : {"m", "shift+m", "ctrl+m", "alt+m", "super+m"}) {
        resetDeckToStartState();
        deck().WxSlider1->SetValue(70);
        vol = 70;
        ASSERT_TRUE(typeKeys(key));
        EXPECT_TRUE(pumpUntil([] { return deck().WxSlider1->GetValue() == 0; }, 2s)) << key;
        EXPECT_EQ(check_vol, 70.0f) << key;
        EXPECT_EQ(deck().GetBackgroundColour(), kMuteColour) << key;
    }
}

TEST_F(RealKeyPresses, FadeOutRunsOnTheRealTimerToItsLimit) {
    deck().WxSlider1->SetValue(30);
    vol = 30;
    ASSERT_TRUE(typeKeys("r 2 z"));
    ASSERT_TRUE(pumpUntil([] { return what == "f"; }, 2s));
    EXPECT_EQ(fadeout_limit, 0);  // "2" set the level: the fade had not begun
    EXPECT_TRUE(pumpUntil([] { return what == "d"; }, 5s));
    EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
    EXPECT_FALSE(deck().FadeOutTimer->IsRunning());
    EXPECT_EQ(deck().VolText->GetLabel(), "");
    EXPECT_EQ(deck().LimitText->GetLabel(), "");
}

}  // namespace
