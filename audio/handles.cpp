/*
 * Packs a slot index, its generation and a sample-or-channel bit into one 32-bit handle, and
 * resolves a handle by unpacking it and comparing it with what the slot holds now. Adding a tape
 * moves the generation on, which is what makes the slot's older handles stop matching.
 */
#include "handles.h"

namespace spoolwave::audio {

namespace {

constexpr DWORD kChannelBit = 0x8000'0000u;
constexpr int kSlotBits = 6;
constexpr DWORD kSlotMask = (1u << kSlotBits) - 1;
constexpr DWORD kGenerationMask = (kChannelBit - 1) >> kSlotBits;
static_assert(kMaxVoices <= kSlotMask + 1);

DWORD encode(std::size_t slot, std::uint32_t generation, bool isChannel) {
    // Slot 3 in generation 2 gives 2 * 64 + 3 = 0x83 as a sample and 0x80000083 as a channel.
    return (isChannel ? kChannelBit : 0) | generation << kSlotBits | static_cast<DWORD>(slot);
}

} // namespace

std::optional<std::size_t> HandleTable::freeSlot() const {
    // A freed slot still counts as taken while it holds its tape, so it isn't reused under a
    // callback that may be reading.
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].tape == nullptr)
            return i;
    return std::nullopt;
}

HSAMPLE HandleTable::add(std::size_t slot, std::unique_ptr<Tape> tape) {
    Slot& s = slots_[slot];
    s.generation = (s.generation + 1) & kGenerationMask;
    // The 25-bit generation skips 0 when it wraps; otherwise slot 0's sample handle would be 0.
    if (s.generation == 0)
        s.generation = 1;
    s.tape = std::move(tape);
    s.channelTaken = false;
    s.freed = false;
    s.releaseSeq = 0;
    return encode(slot, s.generation, false);
}

HCHANNEL HandleTable::channelHandle(std::size_t slot) const { return encode(slot, slots_[slot].generation, true); }

std::optional<std::size_t> HandleTable::find(DWORD handle, bool isChannel) const {
    if (((handle & kChannelBit) != 0) != isChannel)
        return std::nullopt;
    const std::size_t slot = handle & kSlotMask;
    const std::uint32_t generation = (handle & ~kChannelBit) >> kSlotBits;
    // The slot field can name up to 64 slots, which may be more than the table has.
    if (slot >= slots_.size())
        return std::nullopt;
    const Slot& s = slots_[slot];
    if (s.tape == nullptr || s.freed || generation == 0 || s.generation != generation)
        return std::nullopt;
    return slot;
}

std::optional<std::size_t> HandleTable::sample(DWORD handle) const { return find(handle, false); }

std::optional<std::size_t> HandleTable::channel(DWORD handle) const { return find(handle, true); }

std::optional<std::size_t> HandleTable::sampleOrChannel(DWORD handle) const {
    auto slot = sample(handle);
    return slot ? slot : channel(handle);
}

} // namespace spoolwave::audio
