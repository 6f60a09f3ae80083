// How the deck's controls look under GTK.
//
// GTK's theme pads buttons, tool bars and sliders far beyond the deck's pixel
// layout: tool-bar controls grow to 60 px wide, the tool bar to 42 px, and the
// small frame buttons lose their labels. The deck style lets every control
// keep the size the deck gives it.
#pragma once

class wxStaticText;

namespace spoolwave {

// Installs the deck style for the whole screen; later calls do nothing.
void applyDeckStyle();

// Gives a yellow readout a dark outline, so that it stays readable on every
// background colour of the deck, the light one-pass orange included.
void outlineReadout(wxStaticText* readout);

}  // namespace spoolwave
