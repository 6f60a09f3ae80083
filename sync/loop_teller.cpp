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
    settled_ = true;
    return std::nullopt;
}

// The middle of the last kStepTicks offsets when they all lie beyond kMovedNs
// on one side and within kStepAgreesNs of each other.
std::optional<std::int64_t> LoopTeller::stepped() const {
    if (count_ < kStepTicks)
        return std::nullopt;
    std::array<std::int64_t, kStepTicks> last{};
    for (std::size_t i = 0; i < kStepTicks; ++i)
        last[i] = offsets_[(count_ - 1 - i) % kMedianTicks];
    std::sort(last.begin(), last.end());
    const bool oneSide = last.front() > kMovedNs || last.back() < -kMovedNs;
    if (!oneSide || last.back() - last.front() > kStepAgreesNs)
        return std::nullopt;
    return last[kStepTicks / 2];
}

std::int64_t LoopTeller::median() const {
    std::array<std::int64_t, kMedianTicks> sorted = offsets_;
    std::nth_element(sorted.begin(), sorted.begin() + kMedianTicks / 2, sorted.end());
    return sorted[kMedianTicks / 2];
}

}  // namespace spoolwave
