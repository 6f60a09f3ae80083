// Audio files dropped onto the deck window load as Open does.
#pragma once

#include <wx/dnd.h>

namespace spoolwave {

class spoolwaveFrm;

class TapeDropTarget : public wxFileDropTarget {
public:
    explicit TapeDropTarget(spoolwaveFrm& frame) : m_frame(frame) {}
    // Of several files only the first is taken; one that cannot be loaded
    // leaves the playing tape as it is.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    spoolwaveFrm& m_frame;
};

// The tool bar and the status bar are windows of their own beside the client
// area, so each gets a target: a drop anywhere on the deck is taken.
void acceptDroppedTapes(spoolwaveFrm& frame);

}  // namespace spoolwave
