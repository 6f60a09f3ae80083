/*
 * Moves a slider from code and runs its scroll handler before returning, as ProcessEvent is
 * synchronous.
 */
#include "slider_drag.h"

namespace spoolwave {

void dragSlider(wxSlider& slider, int value) {
    slider.SetValue(value);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider.GetId(), slider.GetValue(), wxHORIZONTAL);
    event.SetEventObject(&slider);
    slider.GetEventHandler()->ProcessEvent(event);
}

}  // namespace spoolwave
