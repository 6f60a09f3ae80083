/*
 * Compares loop starts and moves them by whole passes, keeping moment and server frame in step.
 */
#include "loop_start.h"

#include <cmath>
#include <cstdlib>

#include "tolerances.h"

namespace spoolwave {

bool sameLoopStart(const LoopStart& a, const LoopStart& b) {
    const std::int64_t apart = std::llabs(a.atNs - b.atNs);
    // Without the half-pass bound, neighbouring starts of a very short loop could count as one.
    return apart < kSameLoopStartNs && (a.passNs <= 0 || apart < a.passNs / 2);
}

LoopStart passesLater(const LoopStart& start, std::int64_t passes, int rate) {
    LoopStart later = start;
    later.atNs += passes * start.passNs;
    if (start.serverFrame) {
        const std::int64_t passFrames = std::llround(static_cast<double>(start.passNs) * rate / 1e9);
        // The sum is 64-bit; the cast wraps it at 2^32 as the server's clock does.
        later.serverFrame = static_cast<std::uint32_t>(*start.serverFrame + passes * passFrames);
    }
    return later;
}

std::optional<LoopStart> firstAtOrAfter(const LoopStart& word, std::int64_t fromNs, int rate) {
    if (word.atNs >= fromNs)
        return word;
    if (word.passNs <= 0)
        return std::nullopt;
    // Rounds up: 250 ns past the word with passes of 100 gives 349 / 100 = 3 passes.
    return passesLater(word, (fromNs - word.atNs + word.passNs - 1) / word.passNs, rate);
}

}  // namespace spoolwave
