// The process entry: reads the command line before the toolkit opens a
// display, so that --help, --version and mistakes answer anywhere, with the
// exit status a shell script expects.
#include <wx/wx.h>

#include <cstdio>

#include "command_line.h"
#include "engine.h"
#include "spoolwaveApp.h"

namespace {

constexpr int kNoDisplayStatus = 1;
constexpr int kUsageErrorStatus = 2;

spoolwave::CommandLine commandLine;
bool noDisplay = false;

// Made by wxEntry itself: an application object made before it would have the
// toolkit's start-up errors (no display) shown in a dialog that cannot open.
wxAppConsole* createApp() { return new spoolwaveFrmApp(commandLine, noDisplay); }

spoolwave::audio::OutputKind outputKind(spoolwave::CommandLine::Audio audio) {
    switch (audio) {
    case spoolwave::CommandLine::Audio::Jack:
        return spoolwave::audio::OutputKind::Jack;
    case spoolwave::CommandLine::Audio::Pulse:
        return spoolwave::audio::OutputKind::Pulse;
    case spoolwave::CommandLine::Audio::Auto:
        break;
    }
    return spoolwave::audio::OutputKind::Auto;
}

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
    spoolwave::audio::chooseOutput(outputKind(commandLine.audio));
    // The toolkit takes its own options (--display and the like) from argv here.
    wxApp::SetInitializerFunction(createApp);
    const int status = wxEntry(argc, argv);
    return noDisplay ? kNoDisplayStatus : status;
}
