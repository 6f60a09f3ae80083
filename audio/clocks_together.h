// Two clocks read together: the second read between two readings of the
// first, which is taken at their midpoint. A thread preempted between the
// reads (a busy machine) would pair moments milliseconds apart, so a few
// tries are made and the tightest kept. No allocation, no locks: the audio
// callback reads clocks this way too.
#pragma once

#include <cstdint>

namespace spoolwave::audio {

// Reads further apart than this were interrupted; within it the midpoint is
// within microseconds of the truth.
inline constexpr std::int64_t kClocksTightNs = 10'000;

struct ClocksTogether {
    std::int64_t firstNs = 0;
    std::int64_t secondNs = 0;
    std::int64_t gapNs = 0;  // between the two reads of the first clock
};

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

} // namespace spoolwave::audio
