#include "spoolwaveApp.h"

#include <wx/filename.h>

#include <cstdlib>

#include "spoolwaveFrm.h"
#include "window_placement.h"

spoolwaveFrmApp::spoolwaveFrmApp(const spoolwave::CommandLine& commandLine) : m_commandLine(commandLine) {}

spoolwaveFrmApp::~spoolwaveFrmApp() = default;

bool spoolwaveFrmApp::OnInit() {
    spoolwave::spoolwaveFrm* frame = new spoolwave::spoolwaveFrm(nullptr, 1, "spoolwave", wxDefaultPosition, wxDefaultSize, 0x20009c44);
    spoolwave::placeWindow(*frame, m_commandLine.position);
    if (m_commandLine.networkSync)
        frame->JoinNetworkSession();
    if (!m_commandLine.file.empty()) {
        // Absolute, as the file chooser gives it: the tape's path is kept.
        wxFileName file(m_commandLine.file);
        file.MakeAbsolute();
        frame->OpenTape(file.GetFullPath(), file.GetFullName());
    }
    SetTopWindow(frame);
    frame->Show(true);
    return true;
}

int spoolwaveFrmApp::OnExit() {
    exit(0);
}
