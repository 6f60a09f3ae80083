// Reading clocks. Moments in the deck are CLOCK_MONOTONIC nanoseconds: the
// time base every deck of one machine shares. Other clocks (a sound server's
// report stamps, a network session's clock) are carried over to it by reading
// both together. No allocation, no locks: the audio callback reads clocks too.
#pragma once

#include <time.h>

#include <cstdint>

namespace spoolwave {

// `clock` now, in nanoseconds.
inline std::int64_t clockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// CLOCK_MONOTONIC now: the deck's moments.
inline std::int64_t monotonicNs() { return clockNs(CLOCK_MONOTONIC); }

// Reads further apart than this were interrupted; within it the midpoint is
// within microseconds of the truth.
inline constexpr std::int64_t kClocksTightNs = 10'000;

struct ClocksTogether {
    std::int64_t firstNs = 0;
    std::int64_t secondNs = 0;
    std::int64_t gapNs = 0;  // between the two reads of the first clock
};

// Two clocks read together: the second read between two readings of the
// first, which is taken at their midpoint. A thread preempted between the
// reads (a busy machine) would pair moments milliseconds apart, so a few
// tries are made and the tightest kept.
template <typename ReadFirst, typename ReadSecond>
ClocksTogether readTogether(ReadFirst readFirst, ReadSecond readSecond) {
    constexpr int kTries = 8;
    ClocksTogether best;
    for (int i = 0; i < kTries; ++i) {
        const std::int64_t before = readFirst();
        const std::int64_t second = readSecond();
        const std::int64_t gap = readFirst() - before;
        if (i == 0 || gap < best.gapNs)
            best = {before + gap / 2, second, gap};
        if (best.gapNs <= kClocksTightNs)
            break;
    }
    return best;
}

}  // namespace spoolwave
