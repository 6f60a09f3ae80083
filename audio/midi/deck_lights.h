// What a bound note's light shows: the state its key stands for. Space's pad
// lights while the tape plays, M's while muted, J's while a mute or unmute
// waits for the loop start, K's while one pass waits for it, V's on a master,
// C's while armed for the master's loop start.
//
// The callback reads them from the sound where the sound decides them (a
// tape that plays, a level armed for the loop start that has been taken
// there) and from the deck's mirror for the rest, so a light changes on the
// frame its state does, before the window has caught up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "deck_mirror.h"

namespace spoolwave::audio {

class Mixer;

enum class Light : std::uint8_t { Playing, Muted, LoopStartArmed, OnePassWaiting, Master, SyncArmed };
inline constexpr std::size_t kLights = 6;

// The light a key's pad shows, if any.
std::optional<Light> lightOf(int key);

struct LightStates {
    std::array<bool, kLights> on{};
    // A level armed for the loop start was taken there since the window last said.
    bool loopStartTaken = false;
};

// mixer: null when its stream is not this thread's to read: all is then as the window said.
LightStates lightStates_RT(const DeckMirror& mirror, const Mixer* mixer);

} // namespace spoolwave::audio
