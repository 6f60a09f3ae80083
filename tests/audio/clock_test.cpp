// Reading two clocks as one moment, on a machine that may preempt the reader.
#include "clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace spoolwave {
namespace {

// A reader preempted between its reads: the true time jumps by kStall during
// the chosen attempts, and the second clock runs 2 s ahead of the first.
TEST(ClocksTogether, AreReadTogetherEvenWhenTheReaderIsPreempted) {
    struct Case {
        std::vector<int> stalledTries;
        const char* what;
    };
    const Case cases[] = {
        {{}, "never stalled"},
        {{0}, "stalled once"},
        {{0, 1, 2, 3, 4, 5, 6}, "stalled on all but the last try"},
    };
    constexpr std::int64_t kAhead = 2'000'000'000;
    constexpr std::int64_t kStall = 20'000'000;
    for (const Case& c : cases) {
        std::int64_t trueNs = 1'000'000'000;
        int reads = 0;
        const auto readRaw = [&] {
            const int attempt = reads / 3;
            const bool firstOfAttempt = reads % 3 == 0;
            ++reads;
            trueNs += 100;
            const std::int64_t at = trueNs;
            if (firstOfAttempt && std::count(c.stalledTries.begin(), c.stalledTries.end(), attempt) > 0)
                trueNs += kStall;
            return at;
        };
        const auto readMonotonic = [&] {
            ++reads;
            trueNs += 100;
            return trueNs + kAhead;
        };
        const ClocksTogether pair = readTogether(readRaw, readMonotonic);
        EXPECT_LE(std::llabs(pair.secondNs - kAhead - pair.firstNs), 1'000) << c.what;
    }
}

}  // namespace
}  // namespace spoolwave
