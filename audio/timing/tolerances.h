// How near is near enough, in one place: every timing rule of the deck, in
// the audio callback and on the link, reads its bounds here.
#pragma once

#include <cstdint>

namespace spoolwave {

// Two words on one loop start lie closer than this: a master's estimates of
// one moment scatter by a millisecond or two, a server that skips a master for
// a cycle moves its loop start by a period (2048 frames at 44.1 kHz is 46 ms).
// A frame of a server's clock and a moment that name the same loop start also
// agree this closely, where both are of one server; a frame of another
// server's clock lies anywhere.
inline constexpr std::int64_t kSameLoopStartNs = 50'000'000;

// A placed start that a later word moves this little into the frames already
// mixed is made at once; further, it waits for the next loop start.
inline constexpr std::int64_t kLateSlackNs = 2'000'000;

// A master tells its sync decks of a loop start this far ahead: room for any
// deck's stream, and for a late tick or two...
inline constexpr std::int64_t kTellAheadNs = 500'000'000;
// ...and tells them again whenever its callback's word moves by more than this.
inline constexpr std::int64_t kRetellNs = 20'000;

// A loop start told further off than this, either way, is not one to wait for:
// the armed deck starts at once, as on the master's plain signal.
inline constexpr std::int64_t kFarthestLoopStartNs = 10'000'000'000;

}  // namespace spoolwave
