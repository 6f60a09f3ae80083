// What each note and controller is bound to: built on the caller's thread
// from the map's bindings, then only read by the callback, which finds an
// event's binding without searching or allocating.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "midi_message.h"

namespace spoolwave::audio {

struct MidiBinding {
    enum class Target : std::uint8_t { Key, Level, Pan, Position }; // as ReceivedMidi::slider numbers them
    static constexpr int kAnyChannel = -1;

    MidiMessage::Kind source = MidiMessage::Kind::Note;
    int number = 0;            // 0..127
    int channel = kAnyChannel; // 0..15, or any
    Target target = Target::Key;
    int key = 0;               // Target::Key: the key's code, as the key map reads it (' ', 'M', '1', '`')
    // A bound note's light: the velocities sent while what its key stands
    // for is on, and while it is off.
    std::uint8_t lightOn = 127;
    std::uint8_t lightOff = 0;
};

class MidiTable {
public:
    // A later binding of the same note or controller on the same channel
    // replaces an earlier one; one on a channel of its own outweighs "any".
    explicit MidiTable(std::vector<MidiBinding> bindings);

    const MidiBinding* find_RT(const MidiMessage& message) const;
    const std::vector<MidiBinding>& bindings() const { return bindings_; }

private:
    static constexpr std::size_t kChannels = 17; // 16, and any
    static std::size_t slot(MidiMessage::Kind kind, std::size_t channel, std::size_t number);

    std::vector<MidiBinding> bindings_;
    std::array<std::int16_t, 2 * kChannels * 128> index_; // into bindings_, -1: none
};

} // namespace spoolwave::audio
