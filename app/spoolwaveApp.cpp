#include "spoolwaveApp.h"

#include <cstdlib>

#include "spoolwaveFrm.h"

wxIMPLEMENT_APP(spoolwaveFrmApp);

spoolwaveFrmApp::~spoolwaveFrmApp() = default;

bool spoolwaveFrmApp::OnInit() {
    spoolwave::spoolwaveFrm* frame = new spoolwave::spoolwaveFrm(nullptr, 1, "spoolwave", wxDefaultPosition, wxDefaultSize, 0x20009c44);
    SetTopWindow(frame);
    frame->Show(true);
    return true;
}

int spoolwaveFrmApp::OnExit() {
    exit(0);
}
