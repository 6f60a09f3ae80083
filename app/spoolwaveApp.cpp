#include "spoolwaveApp.h"

#include <gtk/gtk.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "spoolwaveFrm.h"
#include "window_placement.h"

namespace {

// The display the toolkit tried: its --display, else the environment's.
std::string triedDisplay() {
    const char* const tried[] = {gdk_get_display_arg_name(), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")};
    for (const char* name : tried)
        if (name != nullptr && name[0] != '\0')
            return name;
    return {};
}

}  // namespace

spoolwaveFrmApp::spoolwaveFrmApp(const spoolwave::CommandLine& commandLine, bool& noDisplay)
    : m_commandLine(commandLine), m_noDisplay(noDisplay) {}

spoolwaveFrmApp::~spoolwaveFrmApp() = default;

// The toolkit would report a missing display as a time-stamped error that
// asks about DISPLAY only.
bool spoolwaveFrmApp::Initialize(int& count, wxChar** arguments) {
    bool opened = false;
    {
        const wxLogNull quiet;
        opened = wxApp::Initialize(count, arguments);
    }
    if (!opened) {
        m_noDisplay = true;
        const std::string display = triedDisplay();
        if (display.empty())
            std::fputs("spoolwave: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n", stderr);
        else
            std::fprintf(stderr, "spoolwave: cannot open display '%s'\n", display.c_str());
    }
    return opened;
}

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
