// How the deck's controls look under GTK.
//
// GTK's theme pads buttons, tool bars and sliders far beyond the deck's pixel
// layout: tool-bar controls grow to 60 px wide, the tool bar to 42 px, and the
// small frame buttons lose their labels. The deck style lets every control
// keep the size the deck gives it.
#pragma once

namespace spoolwave {

// Installs the deck style for the whole screen; later calls do nothing.
void applyDeckStyle();

}  // namespace spoolwave
