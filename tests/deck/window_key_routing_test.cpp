// Real key presses, through the display server, reach the deck's key map exactly
// once whichever control has the focus, and the focused control ignores them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/uiaction.h>

#include <string>

#include "deck_test.h"

using namespace std::chrono_literals;

namespace {

// Keys go to the window under the pointer while no window manager runs.
void pointAtDeck() {
    const wxPoint target = deck().ClientToScreen(wxPoint(160, 40));
    wxUIActionSimulator sim;
    sim.MouseMove(target);
    pumpUntil([&] { return wxGetMousePosition() == target; }, 2s);
}

void press(int key) {
    wxUIActionSimulator sim;
    sim.Char(key);
}

// The display server delivers key presses in order: once the speed key E that
// follows them has shown its letter, every key before it has been handled.
bool pressMarkerAndWait() {
    press('E');
    return pumpUntil([] { return deck().WxStatusBar1->GetStatusText(2) == "f"; }, 2s);
}

// Counts the clicks a button reports, letting each go on to the deck.
class ClickCounter {
public:
    explicit ClickCounter(wxWindow* button) : button_(button) {
        button_->Bind(wxEVT_BUTTON, &ClickCounter::Count, this);
        button_->Bind(wxEVT_TOGGLEBUTTON, &ClickCounter::Count, this);
    }
    ~ClickCounter() {
        button_->Unbind(wxEVT_BUTTON, &ClickCounter::Count, this);
        button_->Unbind(wxEVT_TOGGLEBUTTON, &ClickCounter::Count, this);
    }
    int clicks() const { return clicks_; }

private:
    void Count(wxCommandEvent& event) {
        ++clicks_;
        event.Skip();
    }
    wxWindow* button_;
    int clicks_ = 0;
};

struct SliderValues {
    int volume, pan, position;
    bool operator==(const SliderValues&) const = default;
};

SliderValues sliderValues() {
    return {deck().WxSlider1->GetValue(), deck().PanSlider->GetValue(), deck().TapeSlider->GetValue()};
}

class KeyRouting : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        resetDeckToStartState();
        deck().WxSlider1->SetValue(50);
        deck().PanSlider->SetValue(20);
        deck().TapeSlider->SetValue(30);
        pointAtDeck();
        target_ = wxWindow::FindWindowByName(GetParam(), &deck());
        if (target_ == &deck()) {
            // wxGTK hands a frame's focus on to a child; take it on the client area itself.
            GtkWidget* clientArea = deck().m_wxwindow;
            clientAreaCouldFocus_ = gtk_widget_get_can_focus(clientArea);
            gtk_widget_set_can_focus(clientArea, TRUE);
            gtk_widget_grab_focus(clientArea);
        } else {
            target_->SetFocus();
        }
        ASSERT_TRUE(pumpUntil([&] { return targetHasFocus(); }, 2s))
            << "focus is on " << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName() : wxString("nothing"));
    }
    void TearDown() override {
        gtk_widget_set_can_focus(deck().m_wxwindow, clientAreaCouldFocus_);
        resetDeckToStartState();
    }

    bool targetHasFocus() const {
        if (target_ == &deck())
            return gtk_window_get_focus(GTK_WINDOW(deck().GetHandle())) == deck().m_wxwindow;
        return wxWindow::FindFocus() == target_;
    }

    wxWindow* target_ = nullptr;
    gboolean clientAreaCouldFocus_ = gtk_widget_get_can_focus(deck().m_wxwindow);
};

}  // namespace

// G lowers the level by 10 from the slider's value: seen once, and only once.
TEST_P(KeyRouting, OneKeyPressRunsTheKeyMapOnce) {
    press('G');
    ASSERT_TRUE(pressMarkerAndWait()) << "the keys never arrived";
    EXPECT_EQ(deck().WxSlider1->GetValue(), 40);
    EXPECT_TRUE(targetHasFocus());
}

// Keys that mean nothing to the deck do nothing, not even to a focused slider
// or button.
TEST_P(KeyRouting, FocusedControlIgnoresItsOwnKeys) {
    ClickCounter counter(target_);
    const SliderValues before = sliderValues();
    for (int key : {WXK_LEFT, WXK_RIGHT, WXK_UP, WXK_DOWN, WXK_PAGEUP, WXK_PAGEDOWN, WXK_HOME, WXK_END, WXK_RETURN})
        press(key);
    press('T');
    ASSERT_TRUE(pressMarkerAndWait()) << "the keys never arrived";
    EXPECT_EQ(sliderValues(), (SliderValues{60, before.pan, before.position}));
    EXPECT_EQ(counter.clicks(), 0);
    EXPECT_FALSE(deck().WxToggleButton1->GetValue());
}

// Space is the deck's play/stop key; a focused button must not also click.
TEST_P(KeyRouting, SpaceDoesNotClickTheFocusedButton) {
    // With no tape, the heartbeat turns "Playing" back to "Stopped" within a tick.
    struct HeartbeatPaused {
        HeartbeatPaused() { deck().WxTimer1->Stop(); }
        ~HeartbeatPaused() { deck().WxTimer1->Start(10, wxTIMER_CONTINUOUS); }
    } heartbeatPaused;
    ClickCounter counter(target_);
    press(WXK_SPACE);
    ASSERT_TRUE(pressMarkerAndWait()) << "the keys never arrived";
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(1), "Playing");
    EXPECT_EQ(counter.clicks(), 0);
    EXPECT_FALSE(deck().WxToggleButton1->GetValue());
    EXPECT_EQ(deck().WxToggleButton1->GetLabel(), "Loop");
}

// "frame" is the deck window's own name.
INSTANTIATE_TEST_SUITE_P(Focus, KeyRouting,
                         testing::Values("frame", "WxSlider1", "PanSlider", "TapeSlider", "WxButton2",
                                         "WxToggleButton1", "WxButton4"),
                         [](const testing::TestParamInfo<const char*>& param) { return std::string(param.param); });
