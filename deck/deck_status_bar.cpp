#include "deck_status_bar.h"

#include <gtk/gtk.h>
#include <wx/control.h>
#include <wx/dc.h>

namespace spoolwave {
namespace {

constexpr int kNameField = 0;
// The generic bar's space between a field's edge and its text.
constexpr int kTextMargin = 2;

}  // namespace

struct DeckStatusBarSignals {
    static gboolean queryToolTip(GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tooltip, gpointer data) {
        const DeckStatusBar& bar = *static_cast<const DeckStatusBar*>(data);
        if (!bar.nameShortened_ || bar.GetFieldFromPoint(wxPoint(x, y)) != kNameField)
            return FALSE;
        gtk_tooltip_set_text(tooltip, bar.GetStatusText(kNameField).utf8_str());
        return TRUE;
    }
};

DeckStatusBar::DeckStatusBar(wxWindow* parent, wxWindowID id, const wxString& name)
    : wxStatusBar(parent, id, wxSTB_SIZEGRIP, name) {
    gtk_widget_set_has_tooltip(GetHandle(), TRUE);
    g_signal_connect(GetHandle(), "query-tooltip", G_CALLBACK(&DeckStatusBarSignals::queryToolTip), this);
}

void DeckStatusBar::showName(const wxString& prefix, const wxString& name, const wxString& suffix) {
    namePrefix_ = oneLine(prefix);
    name_ = oneLine(name);
    nameSuffix_ = oneLine(suffix);
    SetStatusText(namePrefix_ + name_ + nameSuffix_, kNameField);
}

// While a window manager frames the window, wxGTK lays the frame out for a
// moment at the size of its decorations, and the bar is then 1 pixel high: the
// field's rectangle has a negative height, which GDK cannot invalidate. The
// bar repaints whole once it has its size again, new text included.
void DeckStatusBar::DoUpdateStatusText(int field) {
    wxRect rect;
    if (GetFieldRect(field, rect) && rect.width > 0 && rect.height > 0)
        wxStatusBar::DoUpdateStatusText(field);
}

void DeckStatusBar::DrawFieldText(wxDC& dc, const wxRect& rect, int field, int textHeight) {
    const wxString& whole = GetStatusText(field);
    if (field == kNameField)
        nameShortened_ = false;
    if (field != kNameField || whole != namePrefix_ + name_ + nameSuffix_ ||
        dc.GetTextExtent(whole).x <= rect.width - 2 * kTextMargin) {
        wxStatusBar::DrawFieldText(dc, rect, field, textHeight);
        return;
    }
    const int room =
        rect.width - 2 * kTextMargin - dc.GetTextExtent(namePrefix_).x - dc.GetTextExtent(nameSuffix_).x;
    const wxString shown = namePrefix_ +
                           wxControl::Ellipsize(name_, dc, wxELLIPSIZE_MIDDLE, room, wxELLIPSIZE_FLAGS_NONE) +
                           nameSuffix_;
    nameShortened_ = true;
    // Where the generic bar puts a field's text under GTK: one pixel right of
    // and below the margin, centred in height.
    const wxDCClipper clip(dc, rect);
    dc.DrawText(shown, rect.x + kTextMargin + 1, rect.y + (rect.height - textHeight) / 2 + 1);
}

wxString oneLine(const wxString& text) {
    wxString result;
    result.reserve(text.length());
    for (const wxUniChar c : text) {
        const wxUint32 code = c.GetValue();
        result += code < 0x20 || (code >= 0x7f && code < 0xa0) ? wxUniChar(0xfffd) : c;
    }
    return result;
}

}  // namespace spoolwave
