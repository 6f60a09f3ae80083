// The process entry: reads the command line before the toolkit opens a
// display, so that --help, --version and mistakes answer anywhere, with the
// exit status a shell script expects.
#include <wx/wx.h>

#include <cstdio>
#include <cstdlib>

#include "command_line.h"
#include "deck_signals.h"
#include "deck_start.h"
#include "engine.h"
#include "midi_start.h"
#include "spoolwaveApp.h"

namespace {

constexpr int kNoDisplayStatus = 1;
constexpr int kUsageErrorStatus = 2;

spoolwave::CommandLine commandLine;
bool noDisplay = false;
spoolwave::DeckStart deckStart;

// Made by wxEntry itself: an application object made before it would have the
// toolkit's start-up errors (no display) shown in a dialog that cannot open.
wxAppConsole* createApp() { return new spoolwaveFrmApp(commandLine, noDisplay, std::move(deckStart)); }

// The command line's choice, else the saved state's.
spoolwave::audio::OutputKind outputKind(spoolwave::CommandLine::Audio audio, const std::optional<spoolwave::SavedDeck>& state) {
    if (audio == spoolwave::CommandLine::Audio::Auto && state) {
        if (state->audio == "jack")
            return spoolwave::audio::OutputKind::Jack;
        if (state->audio == "pulse")
            return spoolwave::audio::OutputKind::Pulse;
    }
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
    const char* sessionUrl = std::getenv("NSM_URL");
    if ((sessionUrl != nullptr && sessionUrl[0] != '\0') || !commandLine.stateFile.empty())
        spoolwave::handleDeckSignals();
    deckStart = spoolwave::settleStart(commandLine, argv[0]);
    if (deckStart.session != nullptr)
        spoolwave::audio::nameOutput(deckStart.session->opened().clientId);
    spoolwave::audio::chooseOutput(outputKind(commandLine.audio, deckStart.state));
    // Settled before the deck reaches its sound server: its ports come with its client.
    spoolwave::MidiStart midi = spoolwave::settleMidi(commandLine, spoolwave::userMidiMapPath());
    for (const std::string& complaint : midi.complaints)
        std::fprintf(stderr, "spoolwave: %s\n", complaint.c_str());
    if (midi.enabled)
        spoolwave::audio::enableMidi(std::move(midi.bindings));
    // The toolkit takes its own options (--display and the like) from argv here.
    wxApp::SetInitializerFunction(createApp);
    const int status = wxEntry(argc, argv);
    return noDisplay ? kNoDisplayStatus : status;
}
