// What the deck was asked to do on its command line. Parsing prints nothing:
// the caller decides which stream the text goes to and the exit status.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <optional>
#include <string>

namespace spoolwave {

struct CommandLine {
    enum class Outcome { Run, Help, Version, UsageError };
    // Auto: JACK when a JACK server already runs, else PulseAudio.
    enum class Audio { Auto, Jack, Pulse };

    Outcome outcome = Outcome::Run;
    wxString text;                    // the help, the version, or the error followed by the usage
    wxString file;                    // the tape to load at start; empty: none
    std::optional<wxPoint> position;  // the window's top-left corner; none: centred
    Audio audio = Audio::Auto;        // the sound server played through
    bool networkSync = false;         // join the network session (opens network sockets)
    bool networkLead = false;         // and a playing master leads it among peers too
    bool startStopSync = true;        // in the session, play and stop are shared with its peers
    wxString stateFile;               // where the deck's state is read at start and saved; empty: nowhere
    struct OscListen {
        std::string host = "127.0.0.1";  // the address OSC control listens on
        int port = 0;
    };
    std::optional<OscListen> osc;     // OSC control; none: no socket for it
    bool midi = false;                // MIDI control, with the performer's map or the default one
    wxString midiMap;                 // MIDI control with this map; empty: none given
    wxString midiLearn;               // MIDI learn, writing the bindings learnt here; empty: no learning
};

// argv as main() receives it, after the toolkit took out its own options.
CommandLine parseCommandLine(int argc, char** argv);

}  // namespace spoolwave
