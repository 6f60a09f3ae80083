// Where a window asked to stand at a point stands: on a screen, whole.
#pragma once

#include <wx/gdicmn.h>

#include <vector>

namespace spoolwave {

// One screen of the desktop: all of it, and the part that windows may take
// (without its panels and docks).
struct ScreenArea {
    wxRect whole;
    wxRect work;
};

// The top-left corner for a window of `size` asked to stand at `topLeft`:
// moved just far enough to lie whole within the work area of the screen that
// holds `topLeft`, or of the nearest screen if none does; at the work area's
// top-left corner if it is larger than that. `topLeft` itself with no screens.
wxPoint keptOnScreen(const wxPoint& topLeft, const wxSize& size, const std::vector<ScreenArea>& screens);

}  // namespace spoolwave
