#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/wx.h>

#include "deck_test.h"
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

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return waitFor(done, timeout, dispatchOnce);
}

void pumpFor(std::chrono::milliseconds duration) {
    waitFor([] { return false; }, duration, dispatchOnce);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new DeckTestApp);
    return wxEntry(argc, argv);
}
