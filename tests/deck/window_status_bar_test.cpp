// The name field of the status bar: a name too long for its field shows both
// ends, a name with control characters shows on one line, and the whole text
// is the field's tool tip. "Cannot load" takes the transport's field as well
// for a few seconds, then the tape's name is back.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "deck_test.h"
#include "tape_files.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

DeckStatusBar& bar() { return *deck().WxStatusBar1; }

int fieldWidth(int field) {
    wxRect rect;
    return bar().GetFieldRect(field, rect) ? rect.width : -1;
}

// What the X server shows of the name field.
std::vector<unsigned char> nameFieldPixels() {
    wxRect field;
    if (!bar().GetFieldRect(0, field))
        return {};
    const wxPoint at = bar().ClientToScreen(field.GetTopLeft());
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, field.width, field.height);
    if (shot == nullptr)
        return {};
    const guchar* bytes = gdk_pixbuf_read_pixels(shot);
    std::vector<unsigned char> pixels(bytes, bytes + gdk_pixbuf_get_byte_length(shot));
    g_object_unref(shot);
    return pixels;
}

void collectLabels(GtkWidget* widget, std::string* text) {
    if (GTK_IS_LABEL(widget))
        *text += gtk_label_get_text(GTK_LABEL(widget));
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer into) {
            collectLabels(child, static_cast<std::string*>(into));
        }, text);
}

// The text of the tool tip on screen, if one is.
std::string shownToolTip() {
    std::string text;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
        GtkWidget* window = GTK_WIDGET(w->data);
        if (gtk_widget_get_visible(window) && gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_POPUP)
            collectLabels(window, &text);
    }
    g_list_free(windows);
    return text;
}

bool movePointer(const wxPoint& to) {
    const std::string command = "xdotool mousemove " + std::to_string(to.x) + " " + std::to_string(to.y);
    return std::system(command.c_str()) == 0;
}

class NameField : public testing::Test {
protected:
    void SetUp() override { resetDeckToStartState(); }
    void TearDown() override {
        movePointer({0, 0});
        bar().setNoticeDuration(4s);
        resetDeckToStartState();
    }

    void openMissing(const std::string& name) {
        ASSERT_TRUE(openTape(wxString::FromUTF8(dir_.path(name)), wxString::FromUTF8(name)));
    }
    // Shows a name that cannot be loaded; true once the field looks (or not) like before.
    bool looksLike(const std::string& name, const std::vector<unsigned char>& before, bool same) {
        openMissing(name);
        return pumpUntil([&] { return (nameFieldPixels() == before) == same; }, 2s);
    }

    TempDir dir_;
};

// Names of one length whose head, middle or tail differ: only the middle
// may be left out.
TEST_F(NameField, ALongNameShowsItsHeadAndTail) {
    const std::string head = "random_b_sounds_of_the_night_market_";
    const std::string tail = "_last_take_before_dawn.wav";
    openMissing(head + "0123456789" + tail);
    const wxString full = "Cannot load " + wxString::FromUTF8(head + "0123456789" + tail);
    EXPECT_EQ(bar().GetStatusText(0), full);

    const std::vector<unsigned char> shown = nameFieldPixels();
    ASSERT_FALSE(shown.empty());

    // Each step changes what the field shows, so that a step is never judged on the one before.
    EXPECT_TRUE(looksLike(head + "0123456789" + "_last_take_before_dawn.ogg", shown, false)) << "the tail is hidden";
    EXPECT_TRUE(looksLike(head + "9876543210" + tail, shown, true)) << "the middle of the name shows";
    EXPECT_TRUE(looksLike("market_sounds_of_the_night_random_b_0123456789" + tail, shown, false))
        << "the head is hidden";

    openMissing(head + "0123456789" + tail);
    wxRect field;
    ASSERT_TRUE(bar().GetFieldRect(0, field));
    const wxPoint middle = bar().ClientToScreen(field.GetTopLeft() + wxPoint(field.width / 2, field.height / 2));
    ASSERT_TRUE(movePointer(middle) && movePointer(middle + wxPoint(1, 0)));
    EXPECT_TRUE(pumpUntil([&] { return shownToolTip() == full.ToStdString(wxConvUTF8); }, 5s))
        << "tool tip: " << shownToolTip();
}

// In the name's field alone "Cannot load " left room for a few letters of a
// name; with the transport's field the name reads whole. The notice gives
// way to the playing tape's name after a while, or at once when the
// transport changes or another tape loads.
TEST_F(NameField, CannotLoadIsReadableAndGivesWayToTheTapesName) {
    ASSERT_TRUE(writeTone(dir_.path("drone.wav"), ToneSpec{.seconds = 0.5}));
    ASSERT_TRUE(openTape(wxString::FromUTF8(dir_.path("drone.wav")), "drone.wav"));
    ASSERT_EQ(bar().GetStatusText(0), "drone.wav");
    const int nameWidth = fieldWidth(0);
    bar().setNoticeDuration(300ms);

    const std::string missing = "middle take 3.wav";
    openMissing(missing);
    const wxString notice = "Cannot load " + wxString::FromUTF8(missing);
    EXPECT_EQ(bar().GetStatusText(0), notice);
    EXPECT_TRUE(bar().noticeShown());
    wxClientDC dc(&bar());
    dc.SetFont(bar().GetFont());
    EXPECT_GT(dc.GetTextExtent(notice).x, nameWidth) << "the name's field alone would do";
    EXPECT_LE(dc.GetTextExtent(notice).x, fieldWidth(0) - 4) << "the notice is shortened";
    EXPECT_LE(fieldWidth(1), 0) << "the transport field still shows";

    EXPECT_TRUE(pumpUntil([] { return !bar().noticeShown(); }, 5s)) << "the notice stays";
    EXPECT_EQ(bar().GetStatusText(0), "drone.wav");
    EXPECT_EQ(fieldWidth(0), nameWidth);
    EXPECT_GT(fieldWidth(1), 0);

    bar().setNoticeDuration(60s);
    openMissing(missing);
    ASSERT_TRUE(bar().noticeShown());
    pressButton(&spoolwaveFrm::WxButton1Click);  // plays: the transport's word changes
    EXPECT_FALSE(bar().noticeShown());
    EXPECT_EQ(bar().GetStatusText(0), "drone.wav");
    EXPECT_EQ(bar().GetStatusText(1), "Playing");

    openMissing(missing);
    ASSERT_TRUE(bar().noticeShown());
    ASSERT_TRUE(openTape(wxString::FromUTF8(dir_.path("drone.wav")), "again.wav"));
    EXPECT_FALSE(bar().noticeShown());
    EXPECT_EQ(bar().GetStatusText(0), "again.wav");
    pressButton(&spoolwaveFrm::WxButton2Click);
}

TEST_F(NameField, ControlCharactersShowAsReplacementMarks) {
    const std::string tape = "a\nb.wav";
    ASSERT_TRUE(writeTone(dir_.path(tape), ToneSpec{.seconds = 0.5}));
    struct Case {
        std::string name;
        bool loads;
        const char* shown;  // UTF-8
    };
    const Case cases[] = {
        {tape, true, "a\xef\xbf\xbd" "b.wav"},
        {"a\tb\x7f", false, "Cannot load a\xef\xbf\xbd" "b\xef\xbf\xbd"},
        {"\xc3\xa9\xe2\x99\xab.wav", false, "Cannot load \xc3\xa9\xe2\x99\xab.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_TRUE(openTape(wxString::FromUTF8(dir_.path(c.name)), wxString::FromUTF8(c.name)));
        EXPECT_EQ(sfilename == wxString::FromUTF8(dir_.path(c.name)), c.loads);
        EXPECT_EQ(bar().GetStatusText(0), wxString::FromUTF8(c.shown));
    }
}

}  // namespace
