// One MIDI event's bytes as the deck reads them: a note or a controller.
// Everything else a controller or a patchbay may send (SysEx, clock, active
// sensing, program changes, bytes that make no message) is passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace spoolwave::audio {

struct MidiMessage {
    enum class Kind : std::uint8_t { Note, Controller };
    Kind kind = Kind::Note;
    std::uint8_t channel = 0; // 0..15
    std::uint8_t number = 0;  // the note or the controller
    std::uint8_t value = 0;   // velocity (0: released, as a note-off) or the controller's value
};

// `running` is the last channel status seen on the port (0: none): an event
// that begins with a data byte takes it, as running status does on a wire.
std::optional<MidiMessage> readMidi_RT(const std::uint8_t* data, std::size_t size, std::uint8_t& running);

} // namespace spoolwave::audio
