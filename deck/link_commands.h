// The one message the link commands show goes through a replaceable function,
// so that tests and the test driver see it without a modal box to press.
#pragma once

#include <wx/string.h>

#include <functional>

namespace spoolwave {

using LinkMessageBox = std::function<void(const wxString& text, const wxString& caption, long style)>;

// The function in use; by default a wxMessageBox with no parent.
LinkMessageBox& linkMessageBox();

}  // namespace spoolwave
