#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/wx.h>

#include <cstdio>
#include <cstdlib>

#include "child_process.h"
#include "deck_test.h"
#include "engine.h"
#include "tape_files.h"
#include "wait.h"

namespace {

spoolwave::spoolwaveFrm* theDeck = nullptr;

class DeckTestApp : public wxApp {
public:
    bool OnInit() override {
        theDeck = new spoolwave::spoolwaveFrm(nullptr, 1, "spoolwave", wxDefaultPosition, wxDefaultSize, 0x20009c44);
        SetTopWindow(theDeck);
        theDeck->Show(true);
        CallAfter([this] {
            result_ = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }
    int OnRun() override {
        wxApp::OnRun();
        return result_;
    }

private:
    int result_ = 1;
};

void dispatchOnce() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->DispatchTimeout(2);
    wxTheApp->ProcessPendingEvents();
}

}  // namespace

spoolwave::spoolwaveFrm& deck() { return *theDeck; }

void resetDeckToStartState() {
    using namespace spoolwave;
    spoolwaveFrm& d = deck();
    d.FadeOutTimer->Stop();
    d.WxSlider1->SetValue(100);
    d.PanSlider->SetValue(0);
    d.TapeSlider->SetValue(0);
    d.WxToggleButton1->SetValue(false);
    d.WxToggleButton1->SetLabel("Loop");
    d.WxButton4->SetLabel("Sync");
    d.WxButton5->SetLabel("Master");
    d.MasterText->SetLabel("");
    d.VolText->SetLabel("");
    d.LimitText->SetLabel("");
    d.WxStatusBar1->showNoTape();
    d.WxStatusBar1->showTransport("Stopped");
    d.WxStatusBar1->SetStatusText("m", 2);
    d.SetDeckBackground(wxColour(120, 0, 0));
    vol = 0.0f;
    pan = 0.0f;
    check_vol = 0.0f;
    what = "d";
    fadeout_limit = 0;
    fadein_limit = 100;
    timer_interval = 500;
    spoolwave::sync = 0;
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return waitFor(done, timeout, dispatchOnce);
}

void pumpFor(std::chrono::milliseconds duration) {
    waitFor([] { return false; }, duration, dispatchOnce);
}

bool waitForLoad() {
    // A long tape in the sanitizer build, on a busy machine, takes a while.
    return pumpUntil([] { return !deck().TapeLoading(); }, std::chrono::seconds(60));
}

bool openTape(const wxString& path, const wxString& name) {
    deck().OpenTape(path, name);
    return waitForLoad();
}

void scrollSlider(wxSlider* slider, int value) {
    slider->SetValue(value);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), value, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

void setOnceMode(bool once) {
    deck().WxToggleButton1->SetValue(once);
    wxCommandEvent event(wxEVT_TOGGLEBUTTON, spoolwave::spoolwaveFrm::ID_WXTOGGLEBUTTON1);
    deck().WxToggleButton1Click(event);
}

void pressButton(void (spoolwave::spoolwaveFrm::*handler)(wxCommandEvent&)) {
    wxCommandEvent event(wxEVT_BUTTON);
    (deck().*handler)(event);
}

void envelopeTick() {
    wxTimerEvent event(*deck().FadeOutTimer);
    deck().FadeOutTimerTimer(event);
}

// Deck tests hear the deck on the offline output: exactly what it renders,
// block by block as the test asks, with no sound server in between. Each has
// a display of its own: real key presses go to the focused window, and no
// other test's window may take the focus.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const PrivateDisplay display(false);
    if (!display.ready() || setenv("DISPLAY", display.name().c_str(), 1) != 0) {
        std::fprintf(stderr, "no private display for the deck\n");
        return 1;
    }
    // A link of its own: a master that another test's deck is at that moment
    // would keep this deck from becoming one.
    const TempDir runtime;
    if (setenv("XDG_RUNTIME_DIR", runtime.root().c_str(), 1) != 0) {
        std::fprintf(stderr, "no private runtime directory for the deck\n");
        return 1;
    }
    spoolwave::audio::chooseOutput(spoolwave::audio::OutputKind::Offline);
    wxApp::SetInstance(new DeckTestApp);
    return wxEntry(argc, argv);
}
