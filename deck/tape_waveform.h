// The tape's waveform in the position slider's white area, behind its trough
// and thumb. It spans the thumb's travel, so that the thumb stands on the part
// that plays; the part played so far (left of the thumb) is drawn in the
// theme's highlight, the rest in grey; a mark stands on the loop's start (the
// tape's first frame) and, in once mode, on the pass's end. A deck with no
// tape shows the slider as GTK draws it.
//
// The slider is GTK's own scale: its background is taken off it and painted
// here, under the trough and thumb GTK then draws. The waveform is two
// bitmaps (played and ahead) made once per tape, size, mode and theme; a
// move of the thumb paints a part of each.
#pragma once

#include <cairo.h>

#include "tape_overview.h"

class wxSlider;

namespace spoolwave {

class TapeWaveform {
public:
    explicit TapeWaveform(wxSlider& slider);
    ~TapeWaveform();
    TapeWaveform(const TapeWaveform&) = delete;
    TapeWaveform& operator=(const TapeWaveform&) = delete;

    // The overview of the tape now loaded; an empty one draws nothing.
    void show(const audio::TapeOverview& overview);
    // Once mode marks the pass's end.
    void setOnceMode(bool once);

private:
    friend struct TapeWaveformSignals;

    // Paints the slider's background and, over it, the waveform.
    void paint(cairo_t* cr);
    // The bitmaps are made again before the next paint.
    void invalidate();
    bool bitmapsFit(int width, int height, int scale) const;
    void makeBitmaps(int width, int height, int scale);
    void dropBitmaps();

    wxSlider& slider_;
    audio::TapeOverview overview_;
    bool once_ = false;
    unsigned long drawHandler_ = 0;
    unsigned long styleHandler_ = 0;
    unsigned long valueHandler_ = 0;
    // What the bitmaps were made for.
    cairo_surface_t* played_ = nullptr;
    cairo_surface_t* ahead_ = nullptr;
    int madeWidth_ = 0;
    int madeHeight_ = 0;
    int madeScale_ = 0;
};

}  // namespace spoolwave
