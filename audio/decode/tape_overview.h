// A tape's shape at a glance: for each of a fixed number of equal stretches,
// its loudest excursions either way and its loudness. Made once per tape, from
// the tape in memory, and a few kilobytes whatever the tape's length.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape.h"

namespace spoolwave::audio {

// One stretch of a tape, over all its channels.
struct OverviewBucket {
    std::int16_t min = 0;  // the lowest sample
    std::int16_t max = 0;  // the highest sample
    std::uint16_t rms = 0; // of all its samples, on the samples' own scale
};

// Stretches of a tape's overview (fewer for a tape of fewer frames): 6 KB.
inline constexpr std::size_t kOverviewBuckets = 1024;

struct TapeOverview {
    // In the tape's order; bucket b holds frames [b * F / n, (b + 1) * F / n)
    // of a tape of F frames in n buckets.
    std::vector<OverviewBucket> buckets;
};

// The overview of `tape` in `buckets` stretches. Gives up with an empty
// overview once `cancelled` is set.
TapeOverview overviewOf(const Tape& tape, const std::atomic<bool>* cancelled = nullptr,
                        std::size_t buckets = kOverviewBuckets);

// The overview as `width` columns side by side: each column is what the
// buckets under it hold together (the lowest min, the highest max, the RMS of
// all), or, narrower than a bucket, the bucket under it.
std::vector<OverviewBucket> overviewColumns(const TapeOverview& overview, int width);

} // namespace spoolwave::audio
