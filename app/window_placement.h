// Where the deck window stands when it first shows.
#pragma once

#include <wx/toplevel.h>

#include <optional>

namespace spoolwave {

// Call before the window is first shown. Its top-left corner, frame included,
// goes to topLeft, or as near to it as keeps the window whole on a screen's
// work area (screen_fit.h); without one, the window is centred on its
// display's work area.
void placeWindow(wxTopLevelWindow& window, const std::optional<wxPoint>& topLeft);

}  // namespace spoolwave
