#include "deck_status_bar.h"

#include <gtk/gtk.h>
#include <wx/control.h>
#include <wx/dc.h>

namespace spoolwave {
namespace {

constexpr int kNameField = 0;
constexpr int kTransportField = 1;
constexpr int kMidiField = 3;
constexpr int kMidiWidth = 170;
// A notice takes the name's field and the transport's together.
constexpr int kNoticeWidths[3] = {DeckStatusBar::kFieldWidths[0] + DeckStatusBar::kFieldWidths[1], 0, -1};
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
    : wxStatusBar(parent, id, wxSTB_SIZEGRIP, name), noticeTimer_(this) {
    gtk_widget_set_has_tooltip(GetHandle(), TRUE);
    g_signal_connect(GetHandle(), "query-tooltip", G_CALLBACK(&DeckStatusBarSignals::queryToolTip), this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { noticeTimeUp(); });
}

void DeckStatusBar::showNoTape() {
    showTapeName("[]");
    hasTape_ = false;
}

// A tape that loads shows its name at once, whatever passing notice showed.
void DeckStatusBar::showTapeName(const wxString& name) {
    tapeName_ = oneLine(name);
    hasTape_ = true;
    if (noticeShown_ && !noticeLasts_)
        endNotice();
    else if (!noticeShown_)
        showInNameField("", tapeName_);
}

void DeckStatusBar::showLoading(const wxString& name, const wxString& suffix) {
    if (noticeLasts_)
        return;
    endNotice();
    showInNameField("Loading ", name, suffix);
}

void DeckStatusBar::endLoading() {
    if (!noticeShown_)
        showInNameField("", tapeName_);
}

void DeckStatusBar::showTransport(const wxString& word) {
    if (GetStatusText(kTransportField) == word)
        return;
    SetStatusText(word, kTransportField);
    if (noticeShown_ && !noticeLasts_)
        endNotice();
}

void DeckStatusBar::showPassingNotice(const wxString& prefix, const wxString& subject) {
    if (noticeLasts_)
        return;
    showNotice(prefix, subject);
    noticeTimer_.StartOnce(static_cast<int>(noticeDuration_.count()));
}

void DeckStatusBar::showLastingNotice(const wxString& text) {
    noticeLasts_ = true;
    noticeTimer_.Stop();
    showNotice(text, "");
}

void DeckStatusBar::endLastingNotice() {
    noticeLasts_ = false;
    endNotice();
}

void DeckStatusBar::showNotice(const wxString& prefix, const wxString& subject) {
    const bool shown = noticeShown_;
    noticeShown_ = true;
    if (!shown)
        layFields();
    showInNameField(prefix, subject);
}

void DeckStatusBar::showMidiWord(const wxString& word) {
    if (!midiField_) {
        midiField_ = true;
        SetFieldsCount(4);
        layFields();
    }
    SetStatusText(oneLine(word), kMidiField);
}

void DeckStatusBar::layFields() {
    const int* widths = noticeShown_ ? kNoticeWidths : kFieldWidths;
    const int withMidi[4] = {widths[0], widths[1], widths[2], kMidiWidth};
    SetStatusWidths(midiField_ ? 4 : 3, midiField_ ? withMidi : widths);
}

void DeckStatusBar::noticeTimeUp() {
    if (hasTape_)
        endNotice();
}

void DeckStatusBar::endNotice() {
    noticeTimer_.Stop();
    if (!noticeShown_ || noticeLasts_)
        return;
    noticeShown_ = false;
    layFields();
    showInNameField("", tapeName_);
}

void DeckStatusBar::showInNameField(const wxString& prefix, const wxString& name, const wxString& suffix) {
    namePrefix_ = oneLine(prefix);
    name_ = oneLine(name);
    nameSuffix_ = oneLine(suffix);
    SetStatusText(namePrefix_ + name_ + nameSuffix_, kNameField);
}

// While a window manager frames the window, wxGTK lays the frame out for a
// moment at the size of its decorations, and the bar is then 1 pixel high: the
// field's rectangle has a negative height, which GDK cannot invalidate. The
// bar repaints whole once it has its size again, new text included. A field
// a notice covers has no width at all.
void DeckStatusBar::DoUpdateStatusText(int field) {
    wxRect rect;
    if (GetFieldRect(field, rect) && rect.width > 0 && rect.height > 0)
        wxStatusBar::DoUpdateStatusText(field);
}

void DeckStatusBar::DrawFieldText(wxDC& dc, const wxRect& rect, int field, int textHeight) {
    if (rect.width <= 0)
        return;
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
