// Background colours that show the deck's mode and what it is doing.
#pragma once

#include <wx/colour.h>

inline const wxColour kLoopColour(120, 0, 0);
inline const wxColour kOnceColour(0, 137, 24);
inline const wxColour kMasterColour(170, 0, 255);
inline const wxColour kMuteColour(51, 51, 51);
inline const wxColour kArmedColour(51, 51, 153);
inline const wxColour kOnePassColour(255, 170, 0);
