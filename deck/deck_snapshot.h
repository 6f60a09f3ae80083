// A deck's state taken from its window and variables, and given back to
// them: what a saved set brings back. Both run on the GUI thread.
#pragma once

#include "deck_state_file.h"

namespace spoolwave {

class spoolwaveFrm;

// Everything but where the state came from; the tape's path is absolute.
SavedDeck captureDeck(const spoolwaveFrm& frame);
// What the deck does now, for a state query.
LiveDeck liveDeck(const spoolwaveFrm& frame);

// Applies a state to a fresh deck through the deck's own handlers, as the
// performer would have set it: mode, tape (absolute path), level, mute, pan,
// position, envelope speed and limits, random play, and the master role or a
// sync deck's arming (once its master answers). The window's place, the
// sound server and network sync are for the deck's start. A tape that cannot
// be loaded shows "Cannot load name", and the rest still applies.
void restoreDeck(spoolwaveFrm& frame, const SavedDeck& state);

}  // namespace spoolwave
