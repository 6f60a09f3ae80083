/*
 * Picks yellow or black text for a background, whichever contrasts more with it in relative
 * luminance.
 */
#include "readout_colour.h"

#include <algorithm>
#include <cmath>

namespace spoolwave {
namespace {

const wxColour kYellowReadout(255, 255, 0);
const wxColour kBlackReadout(0, 0, 0);

// One sRGB channel, 0..255, as linear light.
double linear(unsigned char channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const wxColour& c) {
    return 0.2126 * linear(c.Red()) + 0.7152 * linear(c.Green()) + 0.0722 * linear(c.Blue());
}

}  // namespace

// Larger over smaller, so the order of the arguments does not matter; the result runs from 1 for
// equal colours to 1.05 / 0.05 = 21 for black and white.
double contrastRatio(const wxColour& a, const wxColour& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A tie goes to yellow. On white, yellow reaches about 1.07 and black 21, so black is taken.
wxColour readoutColourOn(const wxColour& background) {
    return contrastRatio(kYellowReadout, background) >= contrastRatio(kBlackReadout, background) ? kYellowReadout
                                                                                                 : kBlackReadout;
}

}  // namespace spoolwave
