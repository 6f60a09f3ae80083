// Two clocks read together: the second read between two readings of the
// first, which is taken at their midpoint. A thread preempted between the
// reads (a busy machine) would pair moments milliseconds apart, so a few
// tries are made and the tightest kept. No allocation, no locks: the audio
// callback reads clocks this way too.
#pragma once

#include <cstdint>

namespace spoolwave::audio {

struct ClocksTogether {
    std::int64_t firstNs = 0;
    std::int64_t secondNs = 0;
};

template <typename ReadFirst, typename ReadSecond>
ClocksTogether readTogether(ReadFirst readFirst, ReadSecond readSecond) {
    // Tight enough that the midpoint is within microseconds of the truth.
    constexpr std::int64_t kTightNs = 10'000;
    constexpr int kTries = 8;
    ClocksTogether best;
    std::int64_t bestGap = 0;
    for (int i = 0; i < kTries; ++i) {
        const std::int64_t before = readFirst();
        const std::int64_t second = readSecond();
        const std::int64_t gap = readFirst() - before;
        if (i == 0 || gap < bestGap) {
            best = {before + gap / 2, second};
            bestGap = gap;
        }
        if (bestGap <= kTightNs)
            break;
    }
    return best;
}

} // namespace spoolwave::audio
