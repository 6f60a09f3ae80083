// A tape's overview as numbers, from tapes of known shape: where a burst is,
// silence, full scale, one channel or two, and the overview squeezed into the
// columns it is drawn in.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tape_overview.h"

using namespace spoolwave::audio;

namespace {

constexpr int kRate = 44100;

// `seconds` of silence on `channels` channels, with a 1 kHz sine of
// `amplitude` (of full scale) on the first channel from `from` to `to` seconds.
Tape burstTape(double seconds, int channels, double from, double to, double amplitude) {
    Tape tape;
    tape.channels = channels;
    const auto frame = [](double at) { return static_cast<std::size_t>(std::lround(at * kRate)); };
    tape.samples.assign(frame(seconds) * static_cast<std::size_t>(channels), 0);
    for (std::size_t f = frame(from); f < frame(to); ++f)
        tape.samples[f * static_cast<std::size_t>(channels)] = static_cast<std::int16_t>(
            std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(f) / kRate)));
    return tape;
}

bool silent(const OverviewBucket& b) { return b.min == 0 && b.max == 0 && b.rms == 0; }

TEST(TapeOverview, ABurstShowsInTheBucketsItFillsAndNowhereElse) {
    // 10.24 s in 1024 buckets: bucket b holds 10 ms from b * 10 ms on; the burst fills 4 s to 5 s.
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const TapeOverview overview = overviewOf(burstTape(10.24, channels, 4.0, 5.0, 0.5));
        ASSERT_EQ(overview.buckets.size(), kOverviewBuckets);
        // The sine's RMS over the samples of all channels: a silent second channel halves its power.
        const double rms = 0.5 * 32767 / std::sqrt(2.0) / std::sqrt(static_cast<double>(channels));
        for (std::size_t b = 0; b < overview.buckets.size(); ++b) {
            const OverviewBucket& bucket = overview.buckets[b];
            if (b < 400 || b >= 500) {
                EXPECT_TRUE(silent(bucket)) << "bucket " << b;
                continue;
            }
            EXPECT_NEAR(bucket.max, 16384, 10) << "bucket " << b;
            EXPECT_NEAR(bucket.min, -16384, 10) << "bucket " << b;
            EXPECT_NEAR(bucket.rms, rms, rms * 0.01) << "bucket " << b;
        }
    }
}

TEST(TapeOverview, SilenceFullScaleAndShortTapes) {
    const TapeOverview silence = overviewOf(burstTape(60.0, 2, 0, 0, 0));
    ASSERT_EQ(silence.buckets.size(), kOverviewBuckets);
    for (const OverviewBucket& bucket : silence.buckets)
        EXPECT_TRUE(silent(bucket));

    Tape square;
    square.channels = 2;
    for (int f = 0; f < kRate; ++f)
        for (int c = 0; c < 2; ++c)
            square.samples.push_back(f % 2 == 0 ? 32767 : -32768);
    for (const OverviewBucket& bucket : overviewOf(square).buckets) {
        EXPECT_EQ(bucket.max, 32767);
        EXPECT_EQ(bucket.min, -32768);
        EXPECT_NEAR(bucket.rms, 32767, 1);
    }

    // Fewer frames than buckets: a bucket per frame.
    const TapeOverview tiny = overviewOf(burstTape(100.0 / kRate, 1, 0, 100.0 / kRate, 1.0));
    ASSERT_EQ(tiny.buckets.size(), 100u);
    EXPECT_EQ(tiny.buckets[0].rms, 0);  // sin(0)
    EXPECT_GT(tiny.buckets[5].max, 20000);
}

TEST(TapeOverview, GivesUpOnceCancelled) {
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(overviewOf(burstTape(1.0, 2, 0, 1, 0.5), &cancelled).buckets.empty());
}

TEST(TapeOverview, ColumnsHoldTheBucketsUnderThem) {
    TapeOverview overview;
    overview.buckets.assign(1024, OverviewBucket{});
    for (std::size_t b = 400; b < 500; ++b)
        overview.buckets[b] = {-1000, static_cast<std::int16_t>(b), 300};
    overview.buckets[600] = {-20000, 100, 4000};

    const std::vector<OverviewBucket> columns = overviewColumns(overview, 256);
    ASSERT_EQ(columns.size(), 256u);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        SCOPED_TRACE(c);
        if (c >= 100 && c < 125) {
            EXPECT_EQ(columns[c].max, static_cast<std::int16_t>(c * 4 + 3)) << "the highest of its four";
            EXPECT_EQ(columns[c].min, -1000);
            EXPECT_EQ(columns[c].rms, 300);
        } else if (c == 150) {
            EXPECT_EQ(columns[c].min, -20000);
            EXPECT_EQ(columns[c].rms, 2000) << "the RMS of 4000 and three silent buckets";
        } else {
            EXPECT_TRUE(silent(columns[c]));
        }
    }

    // Wider than the overview: each column shows the bucket under it.
    const std::vector<OverviewBucket> wide = overviewColumns(overview, 2048);
    ASSERT_EQ(wide.size(), 2048u);
    EXPECT_EQ(wide[1200].min, -20000);
    EXPECT_EQ(wide[1201].min, -20000);
    EXPECT_TRUE(silent(wide[1202]));
    EXPECT_TRUE(overviewColumns(TapeOverview{}, 300).empty());
}

}  // namespace
