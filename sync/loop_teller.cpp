/*
 * Keeps recent offsets in a ring and returns a move when the newest few show a step or the median
 * of a full ring lies too far off. After telling a move the caller must call told(), or later
 * ticks are judged together with offsets from the old loop start.
 */
#include "loop_teller.h"

#include <algorithm>
#include <cstdlib>

namespace spoolwave {

void LoopTeller::told(bool settled) {
    settled_ = settled;
    count_ = 0;
}

std::optional<std::int64_t> LoopTeller::tick(std::int64_t offsetNs) {
    offsets_[count_++ % kMedianTicks] = offsetNs;
    if (const auto step = stepped())
        return step;
    if (count_ < kMedianTicks)
        return std::nullopt;
    const std::int64_t middle = median();
    if (std::llabs(middle) > (settled_ ? kMovedNs : kFirstWordMovedNs))
        return middle;
    // One full ring within 0.1 ms settles the word; from then on a median of 300'000 ns is
    // ignored.
    settled_ = true;
    return std::nullopt;
}

// The last kStepTicks offsets, when they show a step from the told loop start.
std::optional<std::int64_t> LoopTeller::stepped() const {
    if (count_ < kStepTicks)
        return std::nullopt;
    std::array<double, kStepTicks> last{};
    // Newest first: with count_ at 52 this reads slots 1, 0, 49, 48, 47.
    for (std::size_t i = 0; i < kStepTicks; ++i)
        last[i] = static_cast<double>(offsets_[(count_ - 1 - i) % kMedianTicks]);
    const auto step = kStep.of(last, 0.0);
    if (!step)
        return std::nullopt;
    return static_cast<std::int64_t>(*step);
}

std::int64_t LoopTeller::median() const {
    std::array<std::int64_t, kMedianTicks> sorted = offsets_;
    std::nth_element(sorted.begin(), sorted.begin() + kMedianTicks / 2, sorted.end());
    return sorted[kMedianTicks / 2];
}

}  // namespace spoolwave
