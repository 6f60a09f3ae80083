// Whether the deck takes MIDI control, and with which bindings. It does with
// --midi, --midi-map or --midi-learn, or when the performer keeps a map in
// their configuration directory; otherwise it has no MIDI at all.
//
// The bindings are, in order: --midi-map's file, else the performer's map,
// else (with --midi alone) the default map; then the learn file's, which
// thus outweigh them. A line that is no binding is said, with its file and
// line number, and left out; the rest are taken.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "midi_table.h"

namespace spoolwave {

struct MidiStart {
    bool enabled = false;
    std::vector<audio::MidiBinding> bindings;
    std::string learnPath;               // where learnt bindings are added; empty: no learning
    std::vector<std::string> complaints; // for standard error, one a line
};

// userMap: the performer's map file (userMidiMapPath()).
MidiStart settleMidi(const CommandLine& line, const std::string& userMap);

// $XDG_CONFIG_HOME/spoolwave/midi.map, by default ~/.config/spoolwave/midi.map.
std::string userMidiMapPath();

}  // namespace spoolwave
