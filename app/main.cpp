// The process entry: reads the command line before the toolkit opens a
// display, so that --help, --version and mistakes answer anywhere, with the
// exit status a shell script expects.
#include <wx/wx.h>

#include <cstdio>

#include "command_line.h"
#include "spoolwaveApp.h"

namespace {

constexpr int kUsageErrorStatus = 2;

spoolwave::CommandLine commandLine;

// Made by wxEntry itself: an application object made before it would have the
// toolkit's start-up errors (no display) shown in a dialog that cannot open.
wxAppConsole* createApp() { return new spoolwaveFrmApp(commandLine); }

void print(std::FILE* stream, const wxString& text) {
    std::fputs(text.utf8_str().data(), stream);
}

}  // namespace

int main(int argc, char** argv) {
    commandLine = spoolwave::parseCommandLine(argc, argv);
    switch (commandLine.outcome) {
    case spoolwave::CommandLine::Outcome::Help:
    case spoolwave::CommandLine::Outcome::Version:
        print(stdout, commandLine.text);
        return 0;
    case spoolwave::CommandLine::Outcome::UsageError:
        print(stderr, commandLine.text);
        return kUsageErrorStatus;
    case spoolwave::CommandLine::Outcome::Run:
        break;
    }
    // The toolkit takes its own options (--display and the like) from argv here.
    wxApp::SetInitializerFunction(createApp);
    return wxEntry(argc, argv);
}
