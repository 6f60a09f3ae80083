// The colour of the deck's texts on its background. The background colours
// run from dark (loop red, purple, grey, blue) to light (once green, the
// random-play greens, one-pass orange), and no one text colour reads well on
// all of them: each text takes yellow or black, whichever stands out more.
#pragma once

#include <wx/colour.h>

namespace spoolwave {

// The contrast ratio of two opaque colours, 1 (the same) to 21 (black on
// white), as the Web Content Accessibility Guidelines compute it.
double contrastRatio(const wxColour& a, const wxColour& b);

// Yellow or black: the one with the greater contrast on `background`. On
// every background the deck takes, that is at least 4.5:1.
wxColour readoutColourOn(const wxColour& background);

}  // namespace spoolwave
