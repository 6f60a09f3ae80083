/*
 * Turns loop lengths and tempos into beats and start moments and carries moments between two
 * clocks, with no state kept between calls.
 */
#include "network_tempo.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <numeric>

namespace spoolwave {

namespace {
constexpr double kNsPerMinute = 60e9;
constexpr std::int64_t kSameLengthNs = 1000;
}  // namespace

int loopBeats(std::int64_t passNs, double bpm) {
    // 2 s at 120 bpm is 2e9 * 120 / 60e9 = 4 beats.
    const double beats = std::round(static_cast<double>(passNs) * bpm / kNsPerMinute);
    // The cap keeps the cast within int's range.
    return beats < 1 ? 1 : static_cast<int>(std::min(beats, 1e6));
}

double startQuantum(int ownBeats) {
    return static_cast<double>(std::lcm(static_cast<long long>(kBeatsPerBar), static_cast<long long>(ownBeats)));
}

double nextStartBeat(double beat, double quantum) {
    // A beat already on a multiple stays: with quantum 4, 8 gives 8 and 5 gives 8.
    return std::ceil(beat / quantum) * quantum;
}

std::optional<std::int64_t> loopOffsetNs(std::int64_t toldAtNs, std::int64_t toldPassNs, std::int64_t nextAtNs,
                                         std::int64_t passNs) {
    // Lengths from one tape agree to the nanosecond; two tapes differ by a frame at least.
    if (std::llabs(passNs - toldPassNs) > kSameLengthNs || passNs <= 0)
        return std::nullopt;
    const std::int64_t apart = nextAtNs - toldAtNs;
    // Rounding to the nearest pass keeps the offset within half a pass, early ones negative.
    const std::int64_t passes = static_cast<std::int64_t>(std::llround(static_cast<double>(apart) / passNs));
    return apart - passes * passNs;
}

std::int64_t sessionMicrosToMonotonicNs(std::int64_t micros, const ClockPair& now) {
    return micros * 1000 - now.rawNs + now.monotonicNs;
}

std::int64_t monotonicNsToSessionMicros(std::int64_t ns, const ClockPair& now) {
    const std::int64_t rawNs = ns - now.monotonicNs + now.rawNs;
    // Division truncates towards zero, so negatives are floored by hand: -1 ns gives -1.
    return rawNs >= 0 ? rawNs / 1000 : -((-rawNs + 999) / 1000);
}

}  // namespace spoolwave
