// The deck's status bar: field 0 the tape's name, field 1 the transport word,
// field 2 the envelope speed; with MIDI control, field 3 MIDI's word.
//
// A name may be longer than its field or hold control characters: the field
// holds it on one line, draws it shortened in the middle so that both ends of
// the name show, and then offers the whole text as its tool tip.
//
// While a tape loads, field 0 says "Loading name…" and how far it has come;
// the transport word stays, as the keys act on the tape that plays.
//
// A notice (a file that cannot be loaded, a sound server that is missing or
// gone) takes fields 0 and 1 together, so that its subject has room to be
// read. A passing notice lasts a few seconds, after which the tape's name and
// the transport word show again (on a deck with no tape, it stays: there is no
// name to give way to); a new transport word or tape ends it sooner, so that
// what the deck does always shows. A lasting notice stays while nothing can
// play.
#pragma once

#include <wx/statusbr.h>
#include <wx/timer.h>

#include <chrono>

namespace spoolwave {

class DeckStatusBar : public wxStatusBar {
public:
    // Name, transport word, envelope speed (the rest of the width).
    static constexpr int kFieldWidths[3] = {150, 100, -1};

    DeckStatusBar(wxWindow* parent, wxWindowID id, const wxString& name);

    // "[]": the deck holds no tape.
    void showNoTape();
    // The tape's name, shown in field 0 whenever no notice is; a passing
    // notice gives way to it at once.
    void showTapeName(const wxString& name);
    // "Loading name" and suffix (how far it has come) in field 0, ending a
    // passing notice; under a lasting notice nothing loads.
    void showLoading(const wxString& name, const wxString& suffix);
    // The load is over: field 0 shows the tape's name again, unless a notice covers it.
    void endLoading();
    // The transport's word ("Playing", "Paused", "Stopped") for field 1.
    void showTransport(const wxString& word);
    // prefix (always whole) followed by subject, for a few seconds.
    void showPassingNotice(const wxString& prefix, const wxString& subject);
    // text, until endLastingNotice; passing notices no longer show meanwhile.
    void showLastingNotice(const wxString& text);
    // MIDI's word: where MIDI comes from, or what learning waits for. The
    // field is there from the first word on.
    void showMidiWord(const wxString& word);
    // The tape's name and the transport word show again (a sound server that came back).
    void endLastingNotice();
    // A notice covers fields 0 and 1.
    bool noticeShown() const { return noticeShown_; }
    // How long a passing notice lasts (tests shorten it).
    void setNoticeDuration(std::chrono::milliseconds duration) { noticeDuration_ = duration; }

protected:
    void DoUpdateStatusText(int field) override;
    void DrawFieldText(wxDC& dc, const wxRect& rect, int field, int textHeight) override;

private:
    friend struct DeckStatusBarSignals;

    void showNotice(const wxString& prefix, const wxString& subject);
    // The fields' widths, as a notice covers them or not.
    void layFields();
    void endNotice();
    void noticeTimeUp();
    // Field 0 shows prefix, name and suffix (each made one line); prefix and
    // suffix are always shown whole.
    void showInNameField(const wxString& prefix, const wxString& name, const wxString& suffix = {});

    wxString tapeName_;
    bool hasTape_ = false;
    wxString namePrefix_;
    wxString name_;
    wxString nameSuffix_;
    bool nameShortened_ = false;  // as last drawn
    bool noticeShown_ = false;
    bool noticeLasts_ = false;
    bool midiField_ = false;
    std::chrono::milliseconds noticeDuration_{4000};
    wxTimer noticeTimer_;
};

// text on one line: each control character (a line break would hide all but
// the last line) becomes U+FFFD.
wxString oneLine(const wxString& text);

}  // namespace spoolwave
