// The process entry: reads the command line before the toolkit opens a
// display, so that --help, --version and mistakes answer anywhere, with the
// exit status a shell script expects.
#include <wx/wx.h>

#include <cstdio>
#include <utility>

#include "command_line.h"
#include "spoolwaveApp.h"

namespace {

constexpr int kUsageErrorStatus = 2;

void print(std::FILE* stream, const wxString& text) {
    std::fputs(text.utf8_str().data(), stream);
}

}  // namespace

int main(int argc, char** argv) {
    spoolwave::CommandLine commandLine = spoolwave::parseCommandLine(argc, argv);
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
    wxApp::SetInstance(new spoolwaveFrmApp(std::move(commandLine)));
    return wxEntry(argc, argv);
}
