// A loop start: when a tape's first frame comes round and is heard. The one
// word for it everywhere: what a master's audio callback publishes, what it
// tells its sync decks, what the network session names as its bar, and what a
// sync deck's callback places its first frame on.
#pragma once

#include <cstdint>
#include <optional>

namespace spoolwave {

struct LoopStart {
    std::int64_t atNs = 0;    // CLOCK_MONOTONIC moment its first frame is heard (clock.h)
    std::int64_t passNs = 0;  // one pass; 0 when no pass follows (once mode: where the pass ends)
    // The same frame on the sound server's own frame clock, which every client
    // of that server shares (JACK); it wraps at 2^32.
    std::optional<std::uint32_t> serverFrame;
};

// Whether two words name the same loop start: the estimates of one moment lie
// within kSameLoopStartNs (tolerances.h), and within half a pass.
bool sameLoopStart(const LoopStart& a, const LoopStart& b);

// The loop start `passes` whole passes after `start`, its server frame moved by
// as many passes of frames at `rate`.
LoopStart passesLater(const LoopStart& start, std::int64_t passes, int rate);

// The first of `word`, a pass after it, two passes after it... heard at or
// after `fromNs`; `word` itself if it lies there, none for a pass's end
// (passNs 0) already past. Never a loop start before `word`: a master that
// has just begun had none.
std::optional<LoopStart> firstAtOrAfter(const LoopStart& word, std::int64_t fromNs, int rate);

// Frames from `from` to `to` on a server's frame clock, which wraps at 2^32.
inline std::int64_t serverFramesApart(std::uint32_t to, std::uint32_t from) {
    return static_cast<std::int32_t>(to - from);
}

}  // namespace spoolwave
