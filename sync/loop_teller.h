// When a master tells the network session of its loop again. Each tick gives
// how far the master's loop start now lies from the one it told; the answer
// is how far to move the told one, if it should move:
//  - the median of the last half second of ticks, once it lies 1 ms away
//    (0.1 ms for a first word, which rests on one reading of a stream that
//    may have just begun): a pause, a seek, the sound card's drift, but not
//    the scatter of a busy sound server's timing, which comes and goes;
//  - at once, when the last few ticks all lie over 1 ms away on one side and
//    agree with each other: the loop stepped (its server skipped a cycle), and
//    a sync deck placing its start in the meantime would miss the step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "held_step.h"

namespace spoolwave {

class LoopTeller {
public:
    static constexpr std::size_t kMedianTicks = 50;
    static constexpr std::size_t kStepTicks = 5;
    static constexpr std::int64_t kMovedNs = 1'000'000;
    static constexpr std::int64_t kFirstWordMovedNs = 100'000;
    static constexpr std::int64_t kStepAgreesNs = 200'000;
    static constexpr HeldStep kStep{kMovedNs, kStepAgreesNs};

    // A word was told; `settled`: it needs no fine correction.
    void told(bool settled);
    // This tick's offset from the told loop start; the move to tell, if any.
    std::optional<std::int64_t> tick(std::int64_t offsetNs);

private:
    std::optional<std::int64_t> stepped() const;
    std::int64_t median() const;

    std::array<std::int64_t, kMedianTicks> offsets_{};
    std::size_t count_ = 0;
    bool settled_ = false;
};

}  // namespace spoolwave
