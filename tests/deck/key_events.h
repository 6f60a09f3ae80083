// Key-downs handed straight to the deck's key handler, as the toolkit builds them.
#pragma once

#include <wx/event.h>

#include "deck_test.h"

// Returns true if the handler let the event go on (it never should).
inline bool pressKey(int code, int modifiers = wxMOD_NONE) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetShiftDown(modifiers & wxMOD_SHIFT);
    event.SetControlDown(modifiers & wxMOD_CONTROL);
    event.SetAltDown(modifiers & wxMOD_ALT);
    deck().OnKeyDown(event);
    return event.GetSkipped();
}

inline void pressKeys(const char* keys) {
    for (const char* k = keys; *k != '\0'; ++k)
        pressKey(*k);
}
