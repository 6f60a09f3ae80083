// What a musical key does to the sound, made by the callback on a MIDI
// event's frame: Space plays or stops, M mutes or unmutes, J arms the
// loop-start mute or unmute (or calls an armed unmute off), K arms one pass,
// the digits and ` jump the level. Each follows the key's handler in the
// deck (deck/keys.cpp, deck/envelope_keys.cpp, deck/loop_start_volume.cpp);
// the handler then runs on the window's thread as an echo, so the deck's
// state follows without the sound being changed twice.
#pragma once

#include "deck_mirror.h"

namespace spoolwave::audio {

class Mixer;

// True when `key` is musical: its change is made now and `mirror` moved on
// as the handler will move the deck. A key that is not changes nothing.
bool pressKey_RT(int key, DeckMirror& mirror, Mixer& mixer);

// The keys whose change the callback makes.
bool soundingKey(int key);

} // namespace spoolwave::audio
