/*
 * Reads one event's bytes into a note or controller message, taking the status from the caller's
 * running status when the event begins with a data byte.
 */
#include "midi_message.h"

namespace spoolwave::audio {

namespace {

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kFirstSystem = 0xF0;
constexpr std::uint8_t kFirstRealTime = 0xF8;

bool isData(std::uint8_t byte) { return byte < 0x80; }

} // namespace

std::optional<MidiMessage> readMidi_RT(const std::uint8_t* data, std::size_t size, std::uint8_t& running) {
    if (data == nullptr || size == 0)
        return std::nullopt;
    std::uint8_t status = data[0];
    std::size_t at = 1;
    if (isData(status)) {
        status = running;
        at = 0;
    } else if (status >= kFirstRealTime) {
        return std::nullopt; // clock, active sensing: between any bytes, running status stays
    } else if (status >= kFirstSystem) {
        running = 0; // SysEx and system common end running status
        return std::nullopt;
    } else {
        // Kept before the kind is checked: after a program change (0xC0), data bytes that follow
        // without a status take 0xC0 and are refused too, instead of being read as notes of an
        // older status.
        running = status;
    }
    const std::uint8_t kind = status & 0xF0;
    // A running status of 0 gives kind 0, so data bytes with no status before them end here. The
    // size is tested before either data byte is read.
    if ((kind != kNoteOff && kind != kNoteOn && kind != kControlChange) || size < at + 2 || !isData(data[at]) ||
        !isData(data[at + 1]))
        return std::nullopt;
    MidiMessage message;
    message.kind = kind == kControlChange ? MidiMessage::Kind::Controller : MidiMessage::Kind::Note;
    message.channel = status & 0x0F;
    message.number = data[at];
    message.value = kind == kNoteOff ? 0 : data[at + 1];
    return message;
}

} // namespace spoolwave::audio
