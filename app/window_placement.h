// Putting the deck window where the command line asked.
#pragma once

#include <wx/toplevel.h>

namespace spoolwave {

// Call before the window is first shown: its top-left corner, frame included, goes to topLeft.
void placeWindow(wxTopLevelWindow& window, const wxPoint& topLeft);

}  // namespace spoolwave
