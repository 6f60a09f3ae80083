// The smoothing of a sound server's heard-time estimates: scatter is averaged
// out, a real step (the stream ran dry or was corked) is taken at once, and a
// smaller one that holds within a few estimates.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "earliest_heard_filter.h"
#include "heard_time_filter.h"

namespace {

using spoolwave::audio::EarliestHeardFilter;
using spoolwave::audio::HeardTimeFilter;

constexpr int kRate = 44100;
constexpr std::int64_t kPeriod = 441;

std::int64_t trueNs(std::int64_t frame, std::int64_t startNs) { return startNs + frame * 1'000'000'000LL / kRate; }

TEST(HeardTimeFilter, ScatterOfAMillisecondIsSmoothedToAFraction) {
    HeardTimeFilter filter(kRate);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int64_t> scatter(-1'000'000, 1'000'000);
    std::int64_t worst = 0;
    for (std::int64_t period = 0; period < 1000; ++period) {
        const std::int64_t frame = period * kPeriod;
        const std::int64_t heard = filter.filter_RT(frame, trueNs(frame, 5'000'000'000) + scatter(random));
        if (period >= 100)
            worst = std::max(worst, std::abs(heard - trueNs(frame, 5'000'000'000)));
    }
    EXPECT_LT(worst, 400'000) << "ns from the true line after settling";
}

TEST(HeardTimeFilter, AStepIsTakenAtOnce) {
    HeardTimeFilter filter(kRate);
    for (std::int64_t period = 0; period < 50; ++period)
        filter.filter_RT(period * kPeriod, trueNs(period * kPeriod, 0));
    const std::int64_t frame = 50 * kPeriod;
    const std::int64_t afterDropOut = trueNs(frame, 0) + 20'000'000;
    EXPECT_EQ(filter.filter_RT(frame, afterDropOut), afterDropOut);
}

TEST(HeardTimeFilter, ASmallerStepThatHoldsIsTakenWithinSixEstimates) {
    for (const std::int64_t step : {900'000LL, -500'000LL}) {
        HeardTimeFilter filter(kRate);
        for (std::int64_t period = 0; period < 50; ++period)
            filter.filter_RT(period * kPeriod, trueNs(period * kPeriod, 0));
        std::int64_t heard = 0;
        std::int64_t frame = 0;
        for (std::int64_t period = 50; period < 56; ++period) {
            frame = period * kPeriod;
            heard = filter.filter_RT(frame, trueNs(frame, step) + (period % 2) * 50'000);
        }
        EXPECT_NEAR(static_cast<double>(heard), static_cast<double>(trueNs(frame, step)), 60'000) << step << " ns";
    }
}

// PipeWire's service: a report answered at some moment of the graph's period
// (here 1024 frames, 23 ms) tells where the stream stood at its start, so each
// estimate is late by that moment, never early. With a report every 10 ms the
// answers are within a millisecond of the truth once the reports have come
// from across the period; after a restart a later line is taken at once.
TEST(EarliestHeardFilter, ReportsLateByUpToAPeriodGiveTheTruth) {
    EarliestHeardFilter filter(kRate);
    std::mt19937 random(11);
    std::uniform_int_distribution<std::int64_t> answerDelay(50'000, 300'000);
    const std::int64_t periodNs = 1024 * 1'000'000'000LL / kRate;
    const std::int64_t reportFrames = 441;  // 10 ms
    std::int64_t worst = 0;
    for (std::int64_t report = 0; report < 400; ++report) {
        const std::int64_t frame = report * reportFrames;
        const std::int64_t late = (trueNs(frame, 0) + answerDelay(random)) % periodNs;
        filter.add_RT(frame, trueNs(frame, 0) + late);
        if (report >= 60)
            worst = std::max(worst, std::abs(filter.heardNs_RT(frame + kPeriod) - trueNs(frame + kPeriod, 0)));
    }
    EXPECT_LT(worst, 1'000'000) << "ns from the true line once reports came from across the period";

    filter.restart();
    const std::int64_t frame = 400 * reportFrames;
    const std::int64_t afterDropOut = trueNs(frame, 0) + 30'000'000;
    filter.add_RT(frame, afterDropOut);
    EXPECT_EQ(filter.heardNs_RT(frame), afterDropOut);
    EXPECT_EQ(filter.heardNs_RT(frame + kPeriod), afterDropOut + trueNs(kPeriod, 0));
}

}  // namespace
