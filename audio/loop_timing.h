// Starts and changes that fall on a loop start, at the exact frame. Moments
// are CLOCK_MONOTONIC nanoseconds (stream_timing.h), the time base that the
// decks of one machine share: a master tells its sync decks when its next
// loop start will be heard, and each of them plays its first frame then.
#pragma once

#include <cstdint>
#include <optional>

#include "handle_types.h"

namespace spoolwave::audio {

struct LoopStartTime {
    std::int64_t atNs = 0;   // when the first frame of the next pass is heard
    std::int64_t passNs = 0; // the length of one pass
    bool looping = false;    // false: atNs is where the pass ends
    // The same frame on the server's frame clock, where it has one (JACK).
    std::optional<std::uint32_t> serverFrame;
};

// When a playing channel's tape next returns to its first frame (in once
// mode: when its pass ends). None when it does not play or nothing is known.
std::optional<LoopStartTime> nextLoopStart(HCHANNEL channel);

// How long one pass of the channel's tape lasts as heard, whether or not it
// plays. None for a bad handle or no timing.
std::optional<std::int64_t> passNs(HCHANNEL channel);

// Plays the channel from its first frame so that this frame is heard at
// `atNs`. A moment too near for the stream to reach gives way to the first of
// atNs + k * passNs that it can (with passNs 0: to once, at the earliest).
// With `serverFrame`, the same moment on the server's frame clock (from a
// deck on the same server), the first frame is heard on exactly that frame.
// Returns the moment chosen; none for a bad handle or no timing.
std::optional<std::int64_t> playFromStartAt(HCHANNEL channel, std::int64_t atNs, std::int64_t passNs,
                                            std::optional<std::uint32_t> serverFrame = std::nullopt);

// A start placed by playFromStartAt that has not yet begun moves to
// `serverFrame`, heard at `atNs`, if it was placed on a frame of the server's
// clock, or to the moment `atNs` if it was placed by a moment (a master's
// later word on the same loop start). Nothing changes once it has begun.
bool moveWaitingStart(HCHANNEL channel, std::int64_t atNs, std::optional<std::uint32_t> serverFrame);

// From the channel's next loop start on its volume is `volume` (0..1): the
// frame a wrap brings it back to its beginning, or a start from the top. None
// disarms it.
bool setVolumeAtLoopStart(HCHANNEL channel, std::optional<float> volume);

} // namespace spoolwave::audio
