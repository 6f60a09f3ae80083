/*
 * Checks when a LoopTeller wants a loop start told again, and by how much it says the loop has
 * moved. Each case feeds a fresh teller one made-up offset in nanoseconds per tick, with no clock
 * involved, and compares the first tick that returns a move with the expected one.
 */
#include "loop_teller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace spoolwave {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// The tick (from 0) of the first tell, and how far it moved the told loop.
struct FirstTell {
    int tick = -1;
    std::int64_t moved = 0;
};

FirstTell firstTell(bool settled, int ticks, const std::function<std::int64_t(int)>& offsetAt) {
    LoopTeller teller;
    // Set before the first tick because it changes the outcome: an offset of about 0.3 ms is
    // corrected at tick 49 after an unsettled word and left alone after a settled one.
    teller.told(settled);
    for (int i = 0; i < ticks; ++i)
        if (const auto moved = teller.tick(offsetAt(i)))
            return {i, *moved};
    return {};
}

TEST(LoopTeller, ToldAgainAtOnceForAStepAndByTheMedianForEverythingElse) {
    struct Case {
        std::string what;
        bool settled;
        std::function<std::int64_t(int)> offsetAt;
        // Ticks count from 0, so a step that begins at tick 80 and is told on its fifth tick gives
        // 84.
        int tick;              // -1: never told again within 300 ticks
        // In the drift row the offset grows by 0.01 ms a tick, so ticks 101 to 105 are the first
        // five over 1 ms; they run from 1.01 to 1.05, and their middle value is the 1.03 expected.
        std::int64_t moved;    // expected move, within 0.05 ms
    } const cases[] = {
        {"steady, a little scatter", true, [](int i) { return (i % 3 - 1) * kMs / 20; }, -1, 0},
        {"a first word 0.3 ms off, corrected once the median is known", false,
         [](int i) { return 3 * kMs / 10 + (i % 2) * kMs / 50; }, 49, 3 * kMs / 10},
        {"a settled word 0.3 ms off is left", true, [](int) { return 3 * kMs / 10; }, -1, 0},
        {"a step of 3 ms (a skipped cycle), told on its fifth tick", true,
         [](int i) { return i < 80 ? 0 : 3 * kMs + (i % 2) * kMs / 10; }, 84, 3 * kMs},
        {"a step of 2 ms earlier", true, [](int i) { return i < 80 ? 0 : -2 * kMs; }, 84, -2 * kMs},
        {"scatter of 2 ms either way is no step", true, [](int i) { return (i % 3 - 1) * 2 * kMs; }, -1, 0},
        {"late ticks now and then are no step", true, [](int i) { return i % 4 == 0 ? 5 * kMs : 0; }, -1, 0},
        {"a 3 ms move that scatters 0.5 ms: by the median", true,
         [](int i) { return i < 80 ? 0 : 3 * kMs + (i % 2) * kMs / 2; }, 104, 3 * kMs},
        {"a slow drift: once it has lain over 1 ms off for five ticks", true, [](int i) { return i * kMs / 100; },
         105, 1030 * kMs / 1000},
    };
    for (const Case& c : cases) {
        const FirstTell tell = firstTell(c.settled, 300, c.offsetAt);
        EXPECT_EQ(tell.tick, c.tick) << c.what;
        if (c.tick >= 0) {
            EXPECT_NEAR(static_cast<double>(tell.moved), static_cast<double>(c.moved), 0.05 * kMs) << c.what;
        }
    }
}

}  // namespace
}  // namespace spoolwave
