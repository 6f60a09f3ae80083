// Heard-time estimates from a server that reports where a stream stood at
// the start of its graph's period but stamps the report with the moment it
// answers, anywhere in that period (PipeWire's PulseAudio service): each
// estimate is late by up to a period, never early. The earliest of the
// recent ones is then the truest, within a fraction of a period once the
// reports have fallen at a few different moments of it.
//
// The earliest holds until the stream resumes or runs dry (restart()), when
// its frames are heard later than before.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace spoolwave::audio {

class EarliestHeardFilter {
public:
    explicit EarliestHeardFilter(int rate) : nsPerFrame_(1e9 / rate) {}

    // Callback: `measuredNs` is a new report's estimate of when frame
    // `frame` is heard.
    void add_RT(std::int64_t frame, std::int64_t measuredNs) {
        recent_[count_++ % recent_.size()] = static_cast<double>(measuredNs) - static_cast<double>(frame) * nsPerFrame_;
    }

    // Once known: when `frame` is heard, the earliest the recent reports allow.
    std::int64_t heardNs_RT(std::int64_t frame) const {
        const auto held = static_cast<std::ptrdiff_t>(std::min(count_, recent_.size()));
        const double earliest = *std::min_element(recent_.begin(), recent_.begin() + held);
        return std::llround(earliest + static_cast<double>(frame) * nsPerFrame_);
    }
    bool known() const { return count_ > 0; }

    // The stream's timing moved later: what was earliest no longer holds.
    void restart() { count_ = 0; }

private:
    // Some 0.6 s of reports, asked for every 10 ms: long enough to hold
    // reports from across a period, short enough to follow a clock that drifts.
    std::array<double, 64> recent_{};
    std::size_t count_ = 0;
    double nsPerFrame_;
};

} // namespace spoolwave::audio
