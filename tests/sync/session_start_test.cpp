// Where a start armed to the network session falls, read from a real session
// state: that of a Link instance never enabled, which opens no socket.
#include "session_start.h"

#include <ableton/Link.hpp>
#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

TEST(SessionStart, StartStopSyncHoldsTheStartUntilTheSessionPlaysAndNotBeforeItsPlay) {
    ableton::Link link{120};  // a bar of 4 beats lasts 2 s
    auto state = link.captureAppSessionState();
    const std::chrono::microseconds bar0 = link.clock().micros();
    state.forceBeatAtTime(0, bar0, 4);
    const std::chrono::microseconds from = bar0 + 300ms;

    const struct {
        const char* what;
        bool startStopSync;
        std::optional<std::chrono::microseconds> playingSince;  // none: stopped
        std::optional<std::chrono::microseconds> start;         // none: held back
    } cases[] = {
        {"off, stopped: the next bar", false, std::nullopt, bar0 + 2s},
        {"off, playing later: the next bar", false, bar0 + 2500ms, bar0 + 2s},
        {"on, stopped: held back", true, std::nullopt, std::nullopt},
        {"on, playing before: the next bar", true, bar0 - 1s, bar0 + 2s},
        {"on, playing from past the next bar: the bar after it", true, bar0 + 2500ms, bar0 + 4s},
        {"on, playing from a bar: that bar", true, bar0 + 4s, bar0 + 4s},
    };
    for (const auto& c : cases) {
        state.setIsPlaying(c.playingSince.has_value(), c.playingSince.value_or(bar0));
        const auto start = spoolwave::sessionStartAtOrAfter(state, from, 4, c.startStopSync);
        ASSERT_EQ(start.has_value(), c.start.has_value()) << c.what;
        if (start) {
            EXPECT_NEAR(static_cast<double>(start->count()), static_cast<double>(c.start->count()), 1.0) << c.what;
        }
    }
}
