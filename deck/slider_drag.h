// A slider moved from outside the window (OSC, a MIDI controller) moves as the
// performer drags it: its value, then its scroll event, so its handler runs.
#pragma once

#include <wx/slider.h>

namespace spoolwave {

void dragSlider(wxSlider& slider, int value);

}  // namespace spoolwave
