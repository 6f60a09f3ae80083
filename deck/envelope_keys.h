// The keys that start, stop and tune the envelope engine, and the value keys
// that set the level or a fade's limit by number. OnKeyDown calls them.
#pragma once

#include "spoolwaveFrm.h"

namespace spoolwave {

// Z: start a fade-out at the envelope speed, or halt the one running.
void fadeOutKey(spoolwaveFrm& frame);
// X: start a fade-in (and the tape, if it is not playing), or halt the one running.
void fadeInKey(spoolwaveFrm& frame);
// J: arm a mute (or, while muted, an unmute) for the next loop start.
void loopStartKey(spoolwaveFrm& frame);
// K: on a muted deck, let one pass be heard from the next loop start.
void onePassKey(spoolwaveFrm& frame);
// U: start or halt random play; switches a looping deck to once mode.
void randomPlayKey(spoolwaveFrm& frame);
// Q, W, E, R: the envelope speed; a running envelope goes on at it.
void speedKey(spoolwaveFrm& frame, int interval, const wxString& letter);

// The value keys act on the level in states "d" and "u", on the fade's limit
// in "f" and "i", and on nothing otherwise.
void setValueKey(spoolwaveFrm& frame, int value);  // digits: 10..100
void zeroValueKey(spoolwaveFrm& frame);             // "~"
void halveValueKey(spoolwaveFrm& frame);            // "-"
void doubleValueKey(spoolwaveFrm& frame);           // "+"

}  // namespace spoolwave
