// The deck window as the performer first sees it: every control, value, text,
// colour and timer right after start-up, and the event table that routes input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "deck_state.h"
#include "deck_test.h"

using spoolwave::spoolwaveFrm;

namespace {

// The deck's layout counts positions from the tool bar's top-left corner.
wxPoint layoutPosition(wxWindow* control) {
    // Screen coordinates give one scale for controls with different parents. WxButton4 at y 28,
    // for example, sits 2 pixels below the foot of the 26-pixel tool bar.
    return control->GetScreenPosition() - deck().WxToolBar1->GetScreenPosition();
}

// The family fontconfig really draws for a face name: the name itself only if
// that face is installed.
std::string drawnFamily(const wxString& face) {
    // fc-match answers with the closest installed family when the face is missing, so a substitute
    // shows up as a different name. The format prints the first family name without a newline,
    // ready to compare.
    FILE* pipe = popen(("fc-match -f '%{family[0]}' '" + face.ToStdString() + "'").c_str(), "r");
    if (pipe == nullptr)
        return "";
    char family[256] = {};
    // With an item size of 1 the result is a byte count, which sets the string's length below. If
    // the shell cannot find fc-match, popen() still succeeds and the count is 0, so the caller's
    // comparison fails.
    const size_t length = fread(family, 1, sizeof family - 1, pipe);
    pclose(pipe);
    return std::string(family, length);
}

}  // namespace

// Runs first in this process, before any other test can touch the deck.
TEST(DeckStartState, GlobalsHoldTheirInitialValues) {
    using namespace spoolwave;
    // In BASS a zero handle means that no sample or channel exists. Loading a tape in another test
    // would change these process-wide globals, which is why the order matters.
    EXPECT_EQ(sam, 0u);
    EXPECT_EQ(channel, 0u);
    EXPECT_TRUE(sfilename.empty());
    // The level is 0 here although the volume slider starts at 100: the slider values reach vol
    // and pan when a tape is opened.
    EXPECT_EQ(vol, 0.0f);
    EXPECT_EQ(pan, 0.0f);
    EXPECT_EQ(check_vol, 0.0f);
    EXPECT_EQ(what, "d");
    EXPECT_EQ(fadeout_limit, 0);
    EXPECT_EQ(fadein_limit, 100);
    EXPECT_EQ(timer_interval, 500);
    EXPECT_EQ(spoolwave::sync, 0);
    EXPECT_EQ(deck().m_client, nullptr);
    EXPECT_EQ(deck().m_server, nullptr);
}

TEST(DeckStartState, FrameIsTheFixedDarkRedToolWindow) {
    spoolwaveFrm& d = deck();
    EXPECT_EQ(d.GetTitle(), "Spool Wave");
    EXPECT_EQ(d.GetSize(), wxSize(317, 188));
    // Minimum and maximum equal to the size are what keep the window from being resized.
    EXPECT_EQ(d.GetMinSize(), wxSize(317, 188));
    EXPECT_EQ(d.GetMaxSize(), wxSize(317, 188));
    EXPECT_EQ(d.WxToolBar1->GetSize().y, 26);
    // The client area gets what the two bars leave of the 188 pixels. The status bar's height is
    // read from the control, not written as a number, because it can vary with theme and font.
    EXPECT_EQ(d.GetClientSize(), wxSize(317, 188 - 26 - d.WxStatusBar1->GetSize().y));
    EXPECT_EQ(d.GetBackgroundColour(), wxColour(120, 0, 0));
    EXPECT_FALSE(d.GetIcon().IsOk());
    EXPECT_TRUE(d.HasFlag(wxSTAY_ON_TOP));
    EXPECT_TRUE(d.HasFlag(wxFRAME_TOOL_WINDOW));
    EXPECT_FALSE(d.HasFlag(wxMAXIMIZE_BOX));
    EXPECT_EQ(d.GetToolBar(), d.WxToolBar1);
    EXPECT_EQ(d.GetStatusBar(), d.WxStatusBar1);

    // Centred on the screen's work area.
    const wxRect area = wxGetClientDisplayRect();
    // One pixel of tolerance covers the rounding of an odd remainder: a work area 1920 wide leaves
    // 1603, whose half is 801.5.
    EXPECT_NEAR(d.GetPosition().x, area.x + (area.width - 317) / 2, 1);
    EXPECT_NEAR(d.GetPosition().y, area.y + (area.height - 188) / 2, 1);
}

// Compares each control with one table row; the trace names the row, so a failure points at its
// control.
TEST(DeckStartState, EveryControlHasItsIdNameLabelPlaceAndFont) {
    struct Row {
        wxWindow* control;
        // The static event table routes by these same numbers, for example 1002 to WxButton1Click,
        // so an id changed in one place must change in the other.
        int id;
        const char* name;
        const char* label;
        wxPoint position;
        wxSize size;  // wxDefaultSize: the text's own size
        const char* face;
        wxFontWeight weight;
    };
    spoolwaveFrm& d = deck();
    const wxSize fit = wxDefaultSize;
    const wxFontWeight normal = wxFONTWEIGHT_NORMAL;
    const wxFontWeight bold = wxFONTWEIGHT_BOLD;
    // The first five rows are the tool bar's controls, laid edge to edge: x runs 0, 0+35=35,
    // 35+38=73, 73+41=114, 114+150=264. A changed width therefore moves the controls to its right.
    const std::vector<Row> rows = {
        {d.WxButton3, 1006, "WxButton3", "Open", {0, 0}, {35, 21}, "Liberation Sans", normal},
        {d.WxButton1, 1002, "WxButton1", "Play", {35, 0}, {38, 21}, "Liberation Sans", normal},
        {d.WxButton2, 1004, "WxButton2", "Stop", {73, 0}, {41, 21}, "Liberation Sans", normal},
        {d.WxSlider1, 1020, "WxSlider1", "", {114, 0}, {150, 21}, "Liberation Sans", normal},
        {d.WxToggleButton1, 1010, "WxToggleButton1", "Loop", {264, 0}, {39, 21}, "Liberation Sans", normal},
        {d.TapeSlider, 1015, "TapeSlider", "", {-4, 104}, {317, 35}, "Liberation Sans", normal},
        {d.CasseteName, 1016, "CasseteName", "Position", {250, 89}, fit, "DejaVu Sans", bold},
        {d.PanSlider, 1022, "PanSlider", "", {99, 60}, {110, 21}, "Liberation Sans", normal},
        {d.WxButton4, 1023, "WxButton4", "Sync", {2, 28}, {32, 15}, "Liberation Sans", normal},
        {d.WxButton5, 1032, "WxButton5", "Master", {33, 28}, {39, 15}, "Liberation Sans", normal},
        {d.MasterText, 1033, "MasterText", "", {252, 31}, fit, "Liberation Sans", bold},
        {d.VolText, 1036, "VolText", "", {4, 46}, fit, "Liberation Sans", normal},
        {d.LimitText, 1037, "LimitText", "", {35, 46}, fit, "Liberation Sans", normal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.control->GetId(), row.id);
        EXPECT_EQ(row.control->GetName(), row.name);
        EXPECT_EQ(row.control->GetLabel(), row.label);
        // True only if the control's parents are shown as well.
        EXPECT_TRUE(row.control->IsShownOnScreen());
        if (row.control->GetParent() == d.WxToolBar1) {
            // The tool bar centres its controls in its height.
            EXPECT_EQ(layoutPosition(row.control).x, row.position.x);
            // The row's y is not compared for tool bar controls; they just have to fit in the bar,
            // so one 21 pixels high may start anywhere from 0 to 5. Such a row needs a real size,
            // not wxDefaultSize.
            EXPECT_GE(layoutPosition(row.control).y, 0);
            EXPECT_LE(layoutPosition(row.control).y + row.size.y, 26);
        } else {
            EXPECT_EQ(layoutPosition(row.control), row.position);
        }
        // Text controls marked fit take their size from label and font, so there is no fixed
        // number to compare.
        if (row.size != wxDefaultSize) {
            EXPECT_EQ(row.control->GetSize(), row.size);
        }
        const wxFont font = row.control->GetFont();
        EXPECT_EQ(font.GetPointSize(), 8);
        EXPECT_EQ(font.GetFaceName(), row.face);
        // A font can report the face it was asked for even when another one is drawn, so
        // fontconfig is asked too. The test thus needs both faces installed.
        EXPECT_EQ(drawnFamily(font.GetFaceName()), row.face) << "face not installed";
        EXPECT_EQ(font.GetWeight(), row.weight);
        EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
        EXPECT_FALSE(font.GetUnderlined());
    }
    EXPECT_EQ(d.WxToolBar1->GetId(), 1001);
    EXPECT_EQ(d.WxToolBar1->GetName(), "toolbar");
    // wxToolBar counts an embedded control as a tool, which gives the five controls of the first
    // rows.
    EXPECT_EQ(d.WxToolBar1->GetToolsCount(), 5u);
    EXPECT_EQ(d.WxStatusBar1->GetId(), 1007);
    EXPECT_EQ(d.WxStatusBar1->GetName(), "statusBar");
}

TEST(DeckStartState, SlidersTogglesTextsAndStatusBarShowTheStartValues) {
    spoolwaveFrm& d = deck();
    struct SliderRow {
        wxSlider* slider;
        int min, max, value;
    };
    for (const SliderRow& row : {SliderRow{d.WxSlider1, 0, 100, 100}, SliderRow{d.PanSlider, -100, 100, 0},
                                 SliderRow{d.TapeSlider, 0, 100, 0}}) {
        SCOPED_TRACE(row.slider->GetName().ToStdString());
        EXPECT_EQ(row.slider->GetMin(), row.min);
        EXPECT_EQ(row.slider->GetMax(), row.max);
        EXPECT_EQ(row.slider->GetValue(), row.value);
        EXPECT_TRUE(row.slider->HasFlag(wxSL_HORIZONTAL | wxSL_SELRANGE));
    }
    EXPECT_FALSE(d.WxToggleButton1->GetValue());

    EXPECT_EQ(d.WxStatusBar1->GetFieldsCount(), 3);
    EXPECT_EQ(d.WxStatusBar1->GetStatusText(0), "[]");
    EXPECT_EQ(d.WxStatusBar1->GetStatusText(1), "Stopped");
    // Field 2 holds the speed letter, which the speed keys change.
    EXPECT_EQ(d.WxStatusBar1->GetStatusText(2), "m");
    EXPECT_EQ(d.WxStatusBar1->GetStatusWidth(0), 150);
    EXPECT_EQ(d.WxStatusBar1->GetStatusWidth(1), 100);
    // A negative width makes the field variable: it takes what the fixed 150 and 100 leave of the
    // bar.
    EXPECT_EQ(d.WxStatusBar1->GetStatusWidth(2), -1);

    const wxColour yellow(255, 255, 0);
    EXPECT_EQ(d.MasterText->GetForegroundColour(), yellow);
    EXPECT_EQ(d.VolText->GetForegroundColour(), yellow);
    EXPECT_EQ(d.LimitText->GetForegroundColour(), yellow);
    EXPECT_EQ(d.PanSlider->GetForegroundColour(), wxColour(255, 128, 0));
    EXPECT_EQ(d.WxSlider1->GetForegroundColour(), *wxBLACK);
    // These backgrounds come from the desktop theme, so they are looked up at run time instead of
    // being compared with fixed colours.
    EXPECT_EQ(d.WxSlider1->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_SCROLLBAR));
    EXPECT_EQ(d.PanSlider->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_SCROLLBAR));
    EXPECT_EQ(d.TapeSlider->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));
}

TEST(DeckStartState, TimersAndFileDialogAreReady) {
    spoolwaveFrm& d = deck();
    EXPECT_EQ(d.WxTimer1->GetId(), 1017);
    // A timer sends its events to its owner, so the frame must own both timers for the table's
    // entries 1017 and 1034 to be reached.
    EXPECT_EQ(d.WxTimer1->GetOwner(), &d);
    EXPECT_TRUE(d.WxTimer1->IsRunning());
    // Milliseconds. Tests that hold the heartbeat restart it with this same interval.
    EXPECT_EQ(d.WxTimer1->GetInterval(), 10);
    EXPECT_FALSE(d.WxTimer1->IsOneShot());
    EXPECT_EQ(d.FadeOutTimer->GetId(), 1034);
    EXPECT_EQ(d.FadeOutTimer->GetOwner(), &d);
    EXPECT_FALSE(d.FadeOutTimer->IsRunning());

    wxFileDialog* dialog = d.WxOpenFileDialog1;
    EXPECT_EQ(dialog->GetMessage(), "Choose a file");
    EXPECT_EQ(dialog->GetWildcard(), "*.*");
    EXPECT_EQ(dialog->GetDirectory(), "");
    EXPECT_EQ(dialog->GetFilename(), "");
    EXPECT_TRUE(dialog->HasFlag(wxFD_OPEN));
    EXPECT_EQ(dialog->GetName(), "filedlg");
    // The dialog object already exists at start-up, but stays hidden.
    EXPECT_FALSE(dialog->IsShown());
}

namespace {

// Reads the frame's static event table, which only derived classes may see.
struct EventTableReader : spoolwaveFrm {
    // Being static, this reads the table without building a second deck window.
    static const wxEventTable& table() { return sm_eventTable; }
};

}  // namespace

// Compares the table entry by entry, in order, so a handler added to the frame needs its row at
// the same place in expected.
TEST(DeckStartState, StaticEventTableRoutesEachEventToItsHandler) {
    struct Entry {
        wxEventType type;
        int id;
        wxEventFunction handler;
    };
    using F = spoolwaveFrm;
    std::vector<Entry> expected = {
        {wxEVT_KEY_DOWN, wxID_ANY, wxKeyEventHandler(F::OnKeyDown)},
        {wxEVT_CLOSE_WINDOW, wxID_ANY, wxCloseEventHandler(F::OnClose)},
        {wxEVT_TIMER, 1017, wxTimerEventHandler(F::WxTimer1Timer)},
        {wxEVT_TIMER, 1034, wxTimerEventHandler(F::FadeOutTimerTimer)},
        {wxEVT_BUTTON, 1032, wxCommandEventHandler(F::WxButton5Click2)},
        {wxEVT_BUTTON, 1023, wxCommandEventHandler(F::WxButton4Click)},
    };
    // The nine types, in the order in which wxWidgets' EVT_COMMAND_SCROLL lists them; one such
    // macro line in an event table becomes nine entries.
    const wxEventType scrollTypes[] = {wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM,     wxEVT_SCROLL_LINEUP,
                                       wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,     wxEVT_SCROLL_PAGEDOWN,
                                       wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
    auto addScroll = [&](int id, wxEventFunction handler) {
        for (wxEventType type : scrollTypes)
            expected.push_back({type, id, handler});
    };
    addScroll(1022, wxScrollEventHandler(F::PanSliderScroll));
    addScroll(1015, wxScrollEventHandler(F::TapeSliderScroll));
    expected.push_back({wxEVT_TOGGLEBUTTON, 1010, wxCommandEventHandler(F::WxToggleButton1Click)});
    addScroll(1020, wxScrollEventHandler(F::WxSlider1Scroll));
    expected.push_back({wxEVT_BUTTON, 1004, wxCommandEventHandler(F::WxButton2Click)});
    expected.push_back({wxEVT_BUTTON, 1002, wxCommandEventHandler(F::WxButton1Click)});
    expected.push_back({wxEVT_BUTTON, 1006, wxCommandEventHandler(F::WxButton3Click)});
    // Six entries to begin with, three sliders of nine scroll types each, and four more buttons: 6
    // + 27 + 4 = 37.
    ASSERT_EQ(expected.size(), 37u);

    const wxEventTableEntry* entries = EventTableReader::table().entries;
    size_t count = 0;
    // wxWidgets closes an event table with an entry that has no handler, so the count stops there
    // and leaves it out.
    while (entries[count].m_fn != nullptr)
        ++count;
    // Must be fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(count, expected.size());
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(entries[i].m_eventType, expected[i].type);
        EXPECT_EQ(entries[i].m_id, expected[i].id);
        // wxID_ANY as the last id marks an entry for a single id instead of a range.
        EXPECT_EQ(entries[i].m_lastId, wxID_ANY);
        EXPECT_EQ(entries[i].m_callbackUserData, nullptr);
        // The wx handler macros cast each method to wxEventFunction, the type the entry hands
        // back, so the two can be compared directly.
        EXPECT_TRUE(entries[i].m_fn->GetEvtMethod() == expected[i].handler);
    }
}
