// A source of loop starts that a timed start can be armed to, read by the
// audio callback in every block: the callback places the start's first frame
// on the source's next loop start and follows it there until that frame is
// mixed. A source may also keep the tape it started in place while it plays
// (session_follow.h). Sources outside the audio layer (the network session)
// implement it.
#pragma once

#include <cstdint>
#include <optional>

#include "loop_start.h"
#include "session_follow.h"

namespace spoolwave {

class StartSource {
public:
    virtual ~StartSource() = default;
    // Callback: the source's first loop start heard at or after `fromNs`, for a
    // tape whose pass lasts `passNs` (a source may choose its grid by it); none
    // while it names none. Never blocks, allocates or waits.
    virtual std::optional<LoopStart> startAtOrAfter_RT(std::int64_t fromNs, std::int64_t passNs) const = 0;
    // Callback: where a tape it started, whose pass lasts `passNs` at its own
    // rate, should stand when `heardNs` is heard, and how fast it moves; none
    // from a source that leaves a started tape to itself.
    virtual std::optional<SessionPlace> placeAt_RT(std::int64_t /*heardNs*/, std::int64_t /*passNs*/) const {
        return std::nullopt;
    }
};

}  // namespace spoolwave
