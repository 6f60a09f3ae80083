// Which handles exist: one slot per loaded sample, whose single channel shares
// the slot (and the mixer's voice of the same index). A handle carries its
// slot's generation, so a freed handle never reaches a later tape, and 0 is
// never a handle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "handle_types.h"
#include "handoff.h"
#include "tape.h"

namespace spoolwave::audio {

class HandleTable {
public:
    struct Slot {
        std::unique_ptr<Tape> tape; // null: free
        std::uint32_t generation = 0;
        bool channelTaken = false;
        // Freed by the caller: its handles are gone, but the callback may
        // still read the tape until it acknowledges the release.
        bool freed = false;
        // The release command's number; 0 while it waits for room in the queue.
        std::uint64_t releaseSeq = 0;
    };

    // A free slot's index, or none when every slot is taken.
    std::optional<std::size_t> freeSlot() const;
    // Puts a tape in a free slot; returns the sample handle.
    HSAMPLE add(std::size_t slot, std::unique_ptr<Tape> tape);
    HCHANNEL channelHandle(std::size_t slot) const;

    // The live slot a handle names, if any.
    std::optional<std::size_t> sample(DWORD handle) const;
    std::optional<std::size_t> channel(DWORD handle) const;
    std::optional<std::size_t> sampleOrChannel(DWORD handle) const;

    Slot& operator[](std::size_t slot) { return slots_[slot]; }
    std::size_t size() const { return slots_.size(); }

private:
    std::optional<std::size_t> find(DWORD handle, bool isChannel) const;
    std::array<Slot, kMaxVoices> slots_{};
};

} // namespace spoolwave::audio
