// The deck's process-wide state. Every handler reads and writes it directly on
// the GUI thread; nothing else touches it. It lives in a namespace because
// `sync` would otherwise collide with the C library's sync().
#pragma once

#include <wx/string.h>

#include "bass_api.h"

namespace spoolwave {

extern HSAMPLE sam;          // the loaded tape
extern HCHANNEL channel;     // its one playback channel
extern wxString sfilename;   // path of the tape
extern float vol;            // level to apply, 0..100 (keys may push it beyond)
extern float pan;            // -100 (left) .. 100 (right)
extern float check_vol;      // mute mark: non-zero while muted
extern wxString what;        // envelope state code ("d" when idle)
extern int fadeout_limit;    // level at which a fade-out ends
extern int fadein_limit;     // level at which a fade-in ends
extern int timer_interval;   // envelope tick, ms
extern int sync;             // 1 while armed for the master's signal

}  // namespace spoolwave
