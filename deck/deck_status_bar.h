// The deck's status bar. The name field (field 0) holds a tape's name, which
// may be longer than its 150 pixels or hold control characters: the field
// holds it on one line, draws it shortened in the middle so that both ends of
// the name show, and then offers the whole text as its tool tip.
#pragma once

#include <wx/statusbr.h>

namespace spoolwave {

class DeckStatusBar : public wxStatusBar {
public:
    DeckStatusBar(wxWindow* parent, wxWindowID id, const wxString& name);

    // Sets the name field to prefix, name and suffix; prefix and suffix are
    // always shown whole.
    void showName(const wxString& prefix, const wxString& name, const wxString& suffix = {});

protected:
    void DoUpdateStatusText(int field) override;
    void DrawFieldText(wxDC& dc, const wxRect& rect, int field, int textHeight) override;

private:
    friend struct DeckStatusBarSignals;

    wxString namePrefix_;
    wxString name_;
    wxString nameSuffix_;
    bool nameShortened_ = false;  // as last drawn
};

// text on one line: each control character (a line break would hide all but
// the last line) becomes U+FFFD.
wxString oneLine(const wxString& text);

}  // namespace spoolwave
