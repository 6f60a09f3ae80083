// When each frame of the output stream is heard: the layer's timing model.
//
// Frames are counted from the stream's start (the mixer's frame counter).
// Each time the output renders a block it publishes the block's first frame
// and the monotonic time (CLOCK_MONOTONIC, ns) at which that frame will leave
// the speakers, as its sound server reports it. Any thread can then map a
// frame to the moment it is heard and back, at the output's rate. Every output
// (a sound server's API, or a test's offline clock) provides the same mapping.
//
// A server with a frame clock of its own (JACK) also publishes the block's
// first frame on that clock, shared by all of its clients: decks on one
// server name a frame to each other exactly, where moments differ by the
// scatter of each process's reading of the clocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "clock.h"
#include "seq_lock.h"

namespace spoolwave::audio {

class StreamTiming {
public:
    explicit StreamTiming(int rate) : rate_(rate) {}

    // Callback: a block starting at `frame` is heard from `heardNs` on;
    // `mixed` frames have been rendered once it is done. `serverFrame` is the
    // block's first frame on the server's clock, -1 where it has none.
    void publish_RT(std::int64_t frame, std::int64_t heardNs, std::int64_t mixed, std::int64_t serverFrame = -1) {
        lock_.beginWrite_RT();
        frame_.store(frame, std::memory_order_relaxed);
        heardNs_.store(heardNs, std::memory_order_relaxed);
        mixed_.store(mixed, std::memory_order_relaxed);
        serverFrame_.store(serverFrame, std::memory_order_relaxed);
        published_.store(true, std::memory_order_relaxed);
        lock_.endWrite_RT();
    }

    int rate() const { return rate_; }
    // False until the first block has been rendered.
    bool known() const;
    // Frames rendered so far.
    std::int64_t mixed() const;
    // The moment `frame` is heard.
    std::int64_t heardNs(std::int64_t frame) const;
    // How long `frames` last as heard. Not the difference of two heardNs():
    // the callback may publish between them.
    std::int64_t durationNs(std::int64_t frames) const;
    // Frames lasting `ns`, to the nearest frame: durationNs the other way.
    std::int64_t framesIn(std::int64_t ns) const;
    // The frame heard at `ns`, to the nearest frame; it may lie beyond what
    // has been rendered (a moment still to come).
    std::int64_t frameHeardAt(std::int64_t ns) const;
    // The first frame of the block rendered last, and when it is heard: the
    // moment as the output gave it, read together.
    struct Block {
        std::int64_t frame = 0;
        std::int64_t heardNs = 0;
    };
    Block lastBlock() const;
    // `frame` on the server's own frame clock (which wraps at 2^32), as it
    // stands now; none where the server has no such clock.
    std::optional<std::uint32_t> serverFrame(std::int64_t frame) const;

private:
    struct Point {
        std::int64_t frame = 0;
        std::int64_t heardNs = 0;
        std::int64_t mixed = 0;
        std::int64_t serverFrame = -1;
    };
    Point read() const;

    int rate_;
    SeqLock lock_;
    std::atomic<std::int64_t> frame_{0};
    std::atomic<std::int64_t> heardNs_{0};
    std::atomic<std::int64_t> mixed_{0};
    std::atomic<std::int64_t> serverFrame_{-1};
    std::atomic<bool> published_{false};
};

} // namespace spoolwave::audio
