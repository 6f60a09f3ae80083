/*
 * Finds a loop's tempo by doubling its bar count from one until the tempo reaches 80 BPM.
 */
#include "loop_bars.h"

namespace spoolwave {

namespace {
constexpr double kSlowestBpm = 80;
// The session protocol's own limit.
constexpr double kSessionFastestBpm = 999;
constexpr double kNsPerMinute = 60e9;
}  // namespace

std::optional<LoopInBars> loopInBars(std::int64_t passNs) {
    if (passNs <= 0)
        return std::nullopt;
    const double beatsPerMinutePerBar = kBeatsPerBar * kNsPerMinute / static_cast<double>(passNs);
    if (beatsPerMinutePerBar > kSessionFastestBpm)
        return std::nullopt;
    int bars = 1;
    // A 6 s loop is 40 BPM as one bar, so it becomes two bars at 80. The cap ends the search for
    // extremely long passes.
    while (beatsPerMinutePerBar * bars < kSlowestBpm && bars < (1 << 20))
        bars *= 2;
    const double bpm = beatsPerMinutePerBar * bars;
    if (bpm < kSlowestBpm)
        return std::nullopt;
    return LoopInBars{bars, bpm};
}

}  // namespace spoolwave
