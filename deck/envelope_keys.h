// The keys that start, stop and tune the envelope engine, and the value keys
// that set the level or a fade's limit by number. OnKeyDown calls them.
#pragma once

#include "deck_colours.h"
#include "spoolwaveFrm.h"

namespace spoolwave {

// What cancelling an arming key or unmuting returns the window to.
inline wxColour MasterOrModeColour(const spoolwaveFrm& frame) {
    return frame.m_server != nullptr ? kMasterColour : frame.ModeColour();
}

// Z: start a fade-out at the envelope speed, or halt the one running.
void FadeOutKey(spoolwaveFrm& frame);
// X: start a fade-in (and the tape, if it is not playing), or halt the one running.
void FadeInKey(spoolwaveFrm& frame);
// J: arm a mute (or, while muted, an unmute) for the next loop start.
void LoopStartKey(spoolwaveFrm& frame);
// K: on a muted deck, let one pass be heard from the next loop start.
void OnePassKey(spoolwaveFrm& frame);
// U: start or halt random play; switches a looping deck to once mode.
void RandomPlayKey(spoolwaveFrm& frame);
// Q, W, E, R: the envelope speed; a running envelope goes on at it.
void SpeedKey(spoolwaveFrm& frame, int interval, const wxString& letter);

// The value keys act on the level in states "d" and "u", on the fade's limit
// in "f" and "i", and on nothing otherwise.
void SetValueKey(spoolwaveFrm& frame, int value);  // digits: 10..100
void ZeroValueKey(spoolwaveFrm& frame);             // "~"
void HalveValueKey(spoolwaveFrm& frame);            // "-"
void DoubleValueKey(spoolwaveFrm& frame);           // "+"

}  // namespace spoolwave
