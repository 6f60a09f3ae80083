#include "linked_in_session.h"

#include <cmath>

#include "session_follow.h"

namespace spoolwave {

bool followsSessionWhenLinked(std::int64_t masterPassNs, double sessionBpm) {
    if (masterPassNs <= 0 || !(sessionBpm > 0))
        return false;
    const double beats = static_cast<double>(masterPassNs) * sessionBpm / 60e9;
    const double whole = std::round(beats);
    // A following master's pass is heard at its rate of the moment, which
    // may be off the session's by as much as the follower corrects.
    return whole >= 1 && std::abs(beats / whole - 1) <= kFollowCorrectionLimit;
}

}  // namespace spoolwave
