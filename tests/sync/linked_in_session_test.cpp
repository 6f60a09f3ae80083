#include "linked_in_session.h"

#include <gtest/gtest.h>

namespace spoolwave {
namespace {

// A master heard at the session's tempo (leading it, or following it within
// its correction) keeps to whole beats; one that plays apart does not.
TEST(LinkedInSession, ALinkedDeckFollowsWhenItsMasterKeepsToTheSessionsBeats) {
    const struct {
        std::int64_t passNs;
        double bpm;
        bool follows;
    } cases[] = {
        {2'000'000'000, 120, true},   // a bar at 120
        {1'920'000'000, 125, true},   // a 125 BPM master leading
        {4'000'000'000, 120, true},   // 125 BPM tape of 2 bars following a 120 session
        {2'015'000'000, 120, true},   // following, its rate corrected 0.75 % for a moment
        {1'920'000'000, 120, false},  // a 125 BPM master not in a 120 session
        {3'000'000'000, 100, true},   // five beats: whole beats are enough
        {3'100'000'000, 100, false},
        {200'000'000, 120, false},    // shorter than a beat
        {0, 120, false},              // once mode: no pass
        {2'000'000'000, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(followsSessionWhenLinked(c.passNs, c.bpm), c.follows) << c.passNs << " ns at " << c.bpm;
}

}  // namespace
}  // namespace spoolwave
