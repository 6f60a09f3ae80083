/*
 * Hands a dropped file to the frame's OpenTape as path and bare file name.
 */
#include "drop_target.h"

#include <wx/filename.h>

#include "spoolwaveFrm.h"

namespace spoolwave {

bool TapeDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
    if (files.empty())
        return false;
    m_frame.OpenTape(files[0], wxFileName(files[0]).GetFullName());
    return true;
}

void acceptDroppedTapes(spoolwaveFrm& frame) {
    // A window owns its drop target and deletes it, so the three cannot share one.
    for (wxWindow* window : {static_cast<wxWindow*>(&frame), static_cast<wxWindow*>(frame.WxToolBar1),
                             static_cast<wxWindow*>(frame.WxStatusBar1)})
        window->SetDropTarget(new TapeDropTarget(frame));
}

}  // namespace spoolwave
