// A tape's own tempo: the tempo at which its loop is a whole number of bars.
// The network session's leader tells it, and a deck following the session
// plays its tape at the session's tempo against it.
#pragma once

#include <cstdint>
#include <optional>

namespace spoolwave {

inline constexpr double kBeatsPerBar = 4;

struct LoopInBars {
    int bars = 0;
    double bpm = 0;
};

// The tempo at which a loop of passNs is a whole number of bars: a power of
// two of them, so that exactly one count lands in 80..160 BPM. A loop too
// short for that is one bar at whatever faster tempo it gives; one shorter
// than a bar at the session's fastest tempo has none.
std::optional<LoopInBars> loopInBars(std::int64_t passNs);

}  // namespace spoolwave
