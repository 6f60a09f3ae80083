/*
 * Keeps the bindings in a vector and, for each kind, channel and number, the place of its binding
 * there, so a lookup takes at most two array reads.
 */
#include "midi_table.h"

namespace spoolwave::audio {

std::size_t MidiTable::slot(MidiMessage::Kind kind, std::size_t channel, std::size_t number) {
    // Controller 7 on channel 2 falls at (17 + 2) * 128 + 7 = 2439; the largest slot, (17 + 16) *
    // 128 + 127 = 4351, is the array's last.
    return ((kind == MidiMessage::Kind::Controller ? kChannels : 0) + channel) * 128 + number;
}

MidiTable::MidiTable(std::vector<MidiBinding> bindings) : bindings_(std::move(bindings)) {
    index_.fill(-1);
    // Places are stored in 16 bits with negatives meaning none, so bindings from 0x7FFF on are
    // left out of the index.
    for (std::size_t i = 0; i < bindings_.size() && i < 0x7FFF; ++i) {
        const MidiBinding& binding = bindings_[i];
        if (binding.number < 0 || binding.number > 127 || binding.channel < MidiBinding::kAnyChannel ||
            binding.channel > 15)
            continue;
        const std::size_t channel = binding.channel == MidiBinding::kAnyChannel ? 16 : binding.channel;
        index_[slot(binding.source, channel, binding.number)] = static_cast<std::int16_t>(i);
    }
}

const MidiBinding* MidiTable::find_RT(const MidiMessage& message) const {
    std::int16_t found = index_[slot(message.kind, message.channel & 0x0F, message.number & 0x7F)];
    if (found < 0)
        found = index_[slot(message.kind, 16, message.number & 0x7F)];
    return found < 0 ? nullptr : &bindings_[static_cast<std::size_t>(found)];
}

} // namespace spoolwave::audio
