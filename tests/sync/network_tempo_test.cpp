#include "network_tempo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace spoolwave {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

TEST(NetworkTempo, ALoopIsAPowerOfTwoBarsBetween80And160Bpm) {
    struct Case {
        double seconds;
        int bars;
        double bpm;
    } const cases[] = {
        {3.84, 2, 125},    // 1 bar would be 62.5
        {8.0, 4, 120},     // 3 or 5 bars would fit the range too, but are no power of two
        {2.0, 1, 120},
        {1.5, 1, 160},     // the top of the range
        {3.0, 1, 80},      // the bottom of the range
        {3.2, 2, 150},
        {60.0, 32, 128},
        {1.0, 1, 240},     // too short for the range: one bar, faster
        {0.25, 1, 960},
    };
    for (const Case& c : cases) {
        const auto loop = loopInBars(static_cast<std::int64_t>(std::llround(c.seconds * kSecond)));
        ASSERT_TRUE(loop) << c.seconds << " s";
        EXPECT_EQ(loop->bars, c.bars) << c.seconds << " s";
        EXPECT_NEAR(loop->bpm, c.bpm, 1e-6) << c.seconds << " s";
    }
}

TEST(NetworkTempo, NoTempoForALoopShorterThanABarAtTheFastestTempo) {
    EXPECT_FALSE(loopInBars(0));
    EXPECT_FALSE(loopInBars(-kSecond));
    EXPECT_FALSE(loopInBars(kSecond / 5));  // a bar would be 1200 BPM
}

TEST(NetworkTempo, ADeckStartsOnABarThatIsAMultipleOfItsLoop) {
    struct Case {
        double seconds;  // the deck's own loop
        double bpm;      // the session's tempo
        double beat;     // the session's beat now
        double start;    // the beat it starts on
    } const cases[] = {
        {3.84, 125, 0.5, 8},    // a 2-bar deck: every other bar
        {3.84, 125, 8, 8},      // on the beat itself
        {3.84, 125, 9, 16},     // under a 4-bar master: its middle or its start
        {1.92, 125, 9, 12},     // a 1-bar deck: the next bar
        {0.48, 125, 1, 4},      // a 1-beat deck still starts on a bar
        {2.88, 125, 1, 12},     // 6 beats: a bar that is also a multiple of 6
        {3.85, 125, 1, 8},      // rounded to whole beats
        {0.1, 125, 2, 4},       // shorter than a beat: one beat, a bar
        {7.68, 125, -3, 0},     // session beats before zero
        {7.68, 125, -17, -16},
    };
    for (const Case& c : cases) {
        const double quantum = startQuantum(loopBeats(static_cast<std::int64_t>(std::llround(c.seconds * kSecond)),
                                                      c.bpm));
        EXPECT_EQ(nextStartBeat(c.beat, quantum), c.start) << c.seconds << " s at beat " << c.beat;
    }
}

TEST(NetworkTempo, ALoopsOffsetIsFromTheNearestToldStart) {
    struct Case {
        std::int64_t nextAtNs;
        std::int64_t passNs;
        std::optional<std::int64_t> offsetNs;
    } const cases[] = {
        {10 * kSecond, 2 * kSecond, 0},                          // the same loop start
        {14 * kSecond + 900'000, 2 * kSecond, 900'000},          // two passes on
        {4 * kSecond - 900'000, 2 * kSecond, -900'000},          // three passes back
        {11 * kSecond - 1, 2 * kSecond, kSecond - 1},            // not quite half a pass
        {11 * kSecond + 1, 2 * kSecond, -kSecond + 1},
        {10 * kSecond, 3 * kSecond, std::nullopt},               // another tape
        {10 * kSecond, 2 * kSecond + 22'676, std::nullopt},      // one frame longer
        {10 * kSecond, 2 * kSecond + 999, 0},                    // the same tape, rounded otherwise
    };
    for (const Case& c : cases)
        EXPECT_EQ(loopOffsetNs(10 * kSecond, 2 * kSecond, c.nextAtNs, c.passNs), c.offsetNs)
            << c.nextAtNs << " every " << c.passNs;
}

TEST(NetworkTempo, MomentsCrossBetweenTheClocksAtTheirOffsetNow) {
    const ClockPair now{5'000'000'000, 7'000'250'000};  // monotonic runs 2.00025 s ahead of raw
    EXPECT_EQ(sessionMicrosToMonotonicNs(5'000'000, now), 7'000'250'000);
    EXPECT_EQ(sessionMicrosToMonotonicNs(6'000'001, now), 8'000'251'000);
    EXPECT_EQ(monotonicNsToSessionMicros(8'000'251'000, now), 6'000'001);
    EXPECT_EQ(monotonicNsToSessionMicros(8'000'251'999, now), 6'000'001);  // down to the microsecond
    EXPECT_EQ(monotonicNsToSessionMicros(2'000'249'000, now), -1);          // before the raw clock's zero
}

}  // namespace
}  // namespace spoolwave
