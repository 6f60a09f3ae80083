// MIDI control as the deck's window reaches it (midi/midi_control.h).
#pragma once

#include <cstdint>
#include <string>

#include "handle_types.h"

namespace spoolwave::audio {

// The channel's voice in the mixer (DeckMirror::kNoVoice for none).
std::uint32_t voiceOf(HCHANNEL channel);

// Where MIDI comes from, for the status bar: "MIDI: JACK midi_in", or "MIDI:
// no JACK server" for a deck on PulseAudio that found none.
std::string midiSourceWord();

// While one lives, the layer's commands are echoes: the callback has already
// made their change to the sound on a MIDI event's frame.
class EchoOfMidi {
public:
    EchoOfMidi();
    ~EchoOfMidi();
    EchoOfMidi(const EchoOfMidi&) = delete;
    EchoOfMidi& operator=(const EchoOfMidi&) = delete;
};

} // namespace spoolwave::audio
