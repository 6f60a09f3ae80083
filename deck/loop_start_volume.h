// The envelopes that act at the next loop start (a loop-start mute or unmute,
// a one pass waiting for its start) are heard from the loop start's very
// frame: the audio layer is told ahead what the level becomes there, while the
// envelope engine goes on showing the change when the position shows the
// loop start.
#pragma once

namespace spoolwave {

class spoolwaveFrm;

// Tells the audio layer what the envelope now waits to do at the loop start
// (or that it waits for nothing); does nothing when that is unchanged. Called
// after every handler that may change the envelope, and by the heartbeat.
void armLoopStartVolume(spoolwaveFrm& frame);

}  // namespace spoolwave
