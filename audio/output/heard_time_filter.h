// Smooths a sound server's estimates of when a stream's frames are heard.
// Each estimate scatters by a millisecond or so around a line that advances
// one frame's time per frame; a change larger than that scatter (the stream
// ran dry, or was corked) is a real one and is taken at once. So is a smaller
// one that holds: a few estimates in a row that agree closely, away from the
// line on one side (the server's timing moved), which smoothing alone would
// take some half a second to follow.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "held_step.h"

namespace spoolwave::audio {

class HeardTimeFilter {
public:
    explicit HeardTimeFilter(int rate) : nsPerFrame_(1e9 / rate) {}

    // Callback: `measuredNs` is the estimate of when frame `frame` (counted
    // by the caller, one for each frame it writes) is heard. Returns the
    // smoothed moment.
    std::int64_t filter_RT(std::int64_t frame, std::int64_t measuredNs) {
        const double offset = static_cast<double>(measuredNs) - static_cast<double>(frame) * nsPerFrame_;
        recent_[count_++ % kHeldEstimates] = offset;
        if (!known_ || std::abs(offset - offsetNs_) > kStepNs)
            offsetNs_ = offset;
        else if (count_ >= kHeldEstimates && kHeld.of(recent_, offsetNs_))
            offsetNs_ = offset;
        else
            offsetNs_ += kFollow * (offset - offsetNs_);
        known_ = true;
        return std::llround(offsetNs_ + static_cast<double>(frame) * nsPerFrame_);
    }

private:
    static constexpr double kStepNs = 4e6;
    // Per estimate (one a period): about 20 periods to follow a drift.
    static constexpr double kFollow = 0.05;
    // A step that holds: six estimates in a row over 0.3 ms off the line on
    // one side, within 0.06 ms of each other.
    static constexpr std::size_t kHeldEstimates = 6;
    static constexpr HeldStep kHeld{3e5, 6e4};

    double nsPerFrame_;
    bool known_ = false;
    double offsetNs_ = 0;
    std::array<double, kHeldEstimates> recent_{};
    std::size_t count_ = 0;
};

} // namespace spoolwave::audio
