// Starts and changes that fall on a loop start, at the exact frame. The audio
// callback decides every one of them in frames of its own output: a master's
// callback publishes where its next loop start falls, and a sync deck's
// callback places its first frame on the source it is armed to. The caller
// arms, calls off and asks; it places nothing.
#pragma once

#include <memory>
#include <optional>

#include "handle_types.h"
#include "loop_start.h"
#include "start_source.h"

namespace spoolwave::audio {

// When a playing channel's tape next comes round to its first frame, heard
// from now on (in once mode: when its pass ends), as its callback published
// it. None when it does not play on or nothing is known.
std::optional<LoopStart> nextLoopStart(HCHANNEL channel);

// The local master's latest word on its loop start, for a start armed to it.
bool tellLoopStart(HCHANNEL channel, const LoopStart& word);

// Arms the channel to play from its first frame on the next loop start of
// `source`, or of the local master's word where there is none. The callback
// places the start and follows the source until that frame is mixed; a loop
// start it can no longer reach gives way to the next one. Play, pause, a
// seek or disarmStart call it off. A start on the master's word then follows
// `follow` (if any), keeping the phase it starts at in it.
bool armStart(HCHANNEL channel, std::shared_ptr<const StartSource> source = nullptr,
              std::shared_ptr<const StartSource> follow = nullptr);
bool disarmStart(HCHANNEL channel);
// While the channel plays, its tape stays where `source` places it, at the
// source's rate (session_follow.h); none: back to its own rate.
bool followSession(HCHANNEL channel, std::shared_ptr<const StartSource> source);
// Armed, and its first frame not mixed yet.
bool startWaiting(HCHANNEL channel);

// From the channel's next loop start on its volume is `volume` (0..1): the
// frame a wrap brings it back to its beginning, or a start from the top. None
// disarms it.
bool setVolumeAtLoopStart(HCHANNEL channel, std::optional<float> volume);

} // namespace spoolwave::audio
