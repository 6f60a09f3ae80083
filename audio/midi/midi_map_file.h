// The MIDI map: plain text, one binding a line, '#' to the end of a line a
// comment.
//
//   note NUMBER CHANNEL key NAME [light ON OFF]
//   cc NUMBER CHANNEL level|pan|position
//
// NUMBER is 0..127; CHANNEL 1..16 or "any". A note presses the deck's key
// NAME (as the key is labelled: "space", "m", "1", "`"); a controller moves
// a slider as a drag does. ON and OFF are the velocities (0..127) the note's
// light is sent while what its key stands for is on and off.
#pragma once

#include <string>
#include <vector>

#include "midi_table.h"

namespace spoolwave::audio {

struct MidiMapProblem {
    int line = 0;
    std::string text;
};

struct MidiMapRead {
    std::vector<MidiBinding> bindings; // the good lines, in order
    std::vector<MidiMapProblem> problems;
};

MidiMapRead readMidiMap(const std::string& text);

// A binding as its map line (no newline).
std::string midiMapLine(const MidiBinding& binding);

// The map a deck takes with --midi and no map of the performer's: a 4x4
// grid of pads on notes 36..51 and knobs on controllers 70..72.
const std::string& defaultMidiMap();

// The key code of a key's name ("space" -> ' ', "m" -> 'M'); 0 for no key of the deck.
int midiKeyCode(const std::string& name);
// The name a key code is written with in a map.
std::string midiKeyName(int code);

} // namespace spoolwave::audio
