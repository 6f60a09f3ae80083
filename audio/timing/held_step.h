// A step that holds: the last few readings of a quantity all lie away from
// where it was on one side, and agree with each other. Smoothing alone would
// take many readings to follow it; a step like this is taken at once. Both the
// output's heard time and a network master's told loop use this one rule,
// each with its own bounds.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace spoolwave {

struct HeldStep {
    double awayNs;   // each reading lies further than this from the line...
    double agreeNs;  // ...on one side, and all of them within this of each other

    // The middle of `last` when they show a step from `line`; none otherwise.
    // No allocation: the audio callback uses it.
    template <std::size_t N>
    std::optional<double> of(std::array<double, N> last, double line) const {
        static_assert(N > 0);
        std::sort(last.begin(), last.end());
        const bool oneSide = last.front() - line > awayNs || line - last.back() > awayNs;
        if (!oneSide || last.back() - last.front() > agreeNs)
            return std::nullopt;
        return last[N / 2];
    }
};

}  // namespace spoolwave
