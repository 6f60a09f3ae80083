/*
 * Boils a tape's samples down to buckets of lowest sample, highest sample and RMS, and joins or
 * repeats those buckets to fill a given number of columns. overviewOf cuts the tape into stretches
 * and feeds each to scan in pieces, which gather in one Scan until bucket() turns it into the
 * stored result. overviewColumns works from the buckets alone, so another width needs no second
 * pass over the samples.
 */
#include "tape_overview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace spoolwave::audio {

namespace {

// Samples scanned side by side: a loop of this fixed width the compiler turns
// into vector instructions, which makes a long tape's overview a small part of
// its load.
constexpr std::size_t kLanes = 16;

struct Scan {
    // Both extremes start at the opposite end of the range, so the first sample replaces them.
    std::int16_t min = std::numeric_limits<std::int16_t>::max();
    std::int16_t max = std::numeric_limits<std::int16_t>::min();
    double squares = 0;
    std::size_t count = 0;

    OverviewBucket bucket() const {
        if (count == 0)
            return {};
        const double rms = std::sqrt(squares / static_cast<double>(count));
        // A stretch of nothing but -32768 has an RMS of 32768, capped here to positive full scale;
        // adding 0.5 rounds to the nearest.
        return {min, max, static_cast<std::uint16_t>(std::min(rms, 32767.0) + 0.5)};
    }
};

void scan(const std::int16_t* samples, std::size_t count, Scan& into) {
    std::array<std::int16_t, kLanes> low;
    std::array<std::int16_t, kLanes> high;
    // The extremes carry over from earlier calls, but these float sums start at zero each time and
    // join the double at the end, so the caller must keep count small.
    std::array<float, kLanes> squares{};
    low.fill(into.min);
    high.fill(into.max);
    const std::size_t whole = count / kLanes * kLanes;
    for (std::size_t i = 0; i < whole; i += kLanes)
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            const std::int16_t s = samples[i + lane];
            low[lane] = std::min(low[lane], s);
            high[lane] = std::max(high[lane], s);
            squares[lane] += static_cast<float>(s) * static_cast<float>(s);
        }
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        into.min = std::min(into.min, low[lane]);
        into.max = std::max(into.max, high[lane]);
        into.squares += squares[lane];
    }
    for (std::size_t i = whole; i < count; ++i) {
        const std::int16_t s = samples[i];
        into.min = std::min(into.min, s);
        into.max = std::max(into.max, s);
        into.squares += static_cast<double>(s) * s;
    }
    into.count += count;
}

// Float sums of this many samples stay well within a float's precision.
constexpr std::size_t kSamplesPerSum = std::size_t{1} << 14;

} // namespace

TapeOverview overviewOf(const Tape& tape, const std::atomic<bool>* cancelled, std::size_t buckets) {
    TapeOverview overview;
    const auto frames = static_cast<std::size_t>(tape.frames());
    const std::size_t count = std::min(buckets, frames);
    const auto channels = static_cast<std::size_t>(tape.channels);
    overview.buckets.reserve(count);
    for (std::size_t b = 0; b < count; ++b) {
        if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed))
            return {};
        // Multiplying before dividing spreads the remainder: 10 frames in 4 buckets start at 0, 2,
        // 5 and 7. Scaling by channels last keeps frames whole.
        const std::size_t from = b * frames / count * channels;
        const std::size_t to = (b + 1) * frames / count * channels;
        Scan bucket;
        for (std::size_t at = from; at < to; at += kSamplesPerSum)
            scan(tape.samples.data() + at, std::min(kSamplesPerSum, to - at), bucket);
        overview.buckets.push_back(bucket.bucket());
    }
    return overview;
}

std::vector<OverviewBucket> overviewColumns(const TapeOverview& overview, int width) {
    const std::size_t buckets = overview.buckets.size();
    if (buckets == 0 || width < 1)
        return {};
    const auto columns = static_cast<std::size_t>(width);
    std::vector<OverviewBucket> out;
    out.reserve(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        const std::size_t from = c * buckets / columns;
        // With 3 buckets in 5 columns, from runs 0, 0, 1, 1, 2; without from + 1 the first column
        // would cover no bucket and its mean would be 0 / 0.
        const std::size_t to = std::max(from + 1, (c + 1) * buckets / columns);
        OverviewBucket column{overview.buckets[from].min, overview.buckets[from].max, 0};
        double squares = 0;
        for (std::size_t b = from; b < to; ++b) {
            const OverviewBucket& bucket = overview.buckets[b];
            column.min = std::min(column.min, bucket.min);
            column.max = std::max(column.max, bucket.max);
            squares += static_cast<double>(bucket.rms) * bucket.rms;
        }
        // Squares are averaged, not the RMS values: 3000 and 4000 give 3536, not 3500.
        column.rms = static_cast<std::uint16_t>(std::sqrt(squares / static_cast<double>(to - from)) + 0.5);
        out.push_back(column);
    }
    return out;
}

} // namespace spoolwave::audio
