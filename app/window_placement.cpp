#include "window_placement.h"

#include <gtk/gtk.h>
#include <wx/display.h>

#include <memory>
#include <vector>

#include "screen_fit.h"

namespace spoolwave {

namespace {

std::vector<ScreenArea> screens() {
    std::vector<ScreenArea> areas;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxDisplay display(i);
        areas.push_back({display.GetGeometry(), display.GetClientArea()});
    }
    return areas;
}

}  // namespace

void placeWindow(wxTopLevelWindow& window, const std::optional<wxPoint>& topLeft) {
    // Decided before the window shows: wxGTK keeps the outer size it was given
    // once the window manager has told it the frame's size, while during the
    // first show it reports a window not yet sized. A position off every
    // screen (a set made on a larger desktop) is kept on the nearest one.
    const wxPoint at = topLeft ? keptOnScreen(*topLeft, window.GetSize(), screens())
                               : wxRect(window.GetSize()).CentreIn(wxDisplay(&window).GetClientArea()).GetTopLeft();
    // Without a window manager the window appears where it was moved to.
    window.Move(at);
    // wxGTK waits for the window manager's frame size before it maps the
    // window, and a window manager that honours program positions (openbox)
    // still maps it where it stood at creation. Once mapped, a move request
    // is honoured. wxGTK skips a move to where it thinks the window already
    // is, so the request goes to GTK directly, once.
    auto placed = std::make_shared<bool>(false);
    window.Bind(wxEVT_SHOW, [&window, at, placed](wxShowEvent& event) {
        event.Skip();
        if (*placed || !event.IsShown())
            return;
        *placed = true;
        gtk_window_move(GTK_WINDOW(window.GetHandle()), at.x, at.y);
    });
}

}  // namespace spoolwave
