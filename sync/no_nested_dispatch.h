// While one lives, the toolkit's socket waits block on the socket instead of
// running the event loop inside the waiting handler. A nested loop would run
// timer ticks and key presses that may destroy the very link being waited on.
#pragma once

#include <wx/evtloop.h>

namespace spoolwave {

class NoNestedDispatch {
public:
    NoNestedDispatch() : m_saved(wxEventLoopBase::GetActive()) { wxEventLoopBase::SetActive(nullptr); }
    ~NoNestedDispatch() { wxEventLoopBase::SetActive(m_saved); }
    NoNestedDispatch(const NoNestedDispatch&) = delete;
    NoNestedDispatch& operator=(const NoNestedDispatch&) = delete;

private:
    wxEventLoopBase* m_saved;
};

}  // namespace spoolwave
