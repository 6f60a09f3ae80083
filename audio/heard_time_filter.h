// Smooths a sound server's estimates of when a stream's frames are heard.
// Each estimate scatters by a millisecond or so around a line that advances
// one frame's time per frame; a change larger than that scatter (the stream
// ran dry, or was corked) is a real one and is taken at once. So is a smaller
// one that holds: a few estimates in a row that agree closely, away from the
// line on one side (the server's timing moved), which smoothing alone would
// take some half a second to follow.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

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
        else if (held())
            offsetNs_ = offset;
        else
            offsetNs_ += kFollow * (offset - offsetNs_);
        known_ = true;
        return std::llround(offsetNs_ + static_cast<double>(frame) * nsPerFrame_);
    }

private:
    // The last kHeldEstimates all lie over kHeldAwayNs from the line on one
    // side, within kHeldAgreeNs of each other.
    bool held() const {
        if (count_ < kHeldEstimates)
            return false;
        const auto [low, high] = std::minmax_element(recent_.begin(), recent_.end());
        const bool oneSide = *low - offsetNs_ > kHeldAwayNs || offsetNs_ - *high > kHeldAwayNs;
        return oneSide && *high - *low <= kHeldAgreeNs;
    }

    static constexpr double kStepNs = 4e6;
    // Per estimate (one a period): about 20 periods to follow a drift.
    static constexpr double kFollow = 0.05;
    static constexpr std::size_t kHeldEstimates = 6;
    static constexpr double kHeldAwayNs = 3e5;
    static constexpr double kHeldAgreeNs = 6e4;

    double nsPerFrame_;
    bool known_ = false;
    double offsetNs_ = 0;
    std::array<double, kHeldEstimates> recent_{};
    std::size_t count_ = 0;
};

} // namespace spoolwave::audio
