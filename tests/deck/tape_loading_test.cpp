// Loading a tape while the deck plays: real key presses act on the tape that
// plays while a long tape decodes, a second load calls off the first, and
// the new tape replaces the old only at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "deck_snapshot.h"
#include "deck_test.h"
#include "rendered_sound.h"
#include "tape_load.h"
#include "wait.h"

// After the toolkit's headers: X11's macros (Absolute, ...) would break them.
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

Display* display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// XTest keys go to the X focus, so the deck window takes it first.
bool focusDeck() {
    const auto id = GDK_WINDOW_XID(gtk_widget_get_window(deck().GetHandle()));
    if (std::system(("xdotool windowfocus --sync " + std::to_string(id)).c_str()) != 0)
        return false;
    deck().WxButton4->SetFocus();
    return pumpUntil([] { return wxWindow::FindFocus() == deck().WxButton4; }, 2s);
}

// GTK takes its keys through XInput 2.
bool isKeyPress(const XEvent& event) {
    return event.type == KeyPress || (event.type == GenericEvent && event.xcookie.evtype == XI_KeyPress);
}

// A key press waits in the deck's queue, not yet handled. The queue is only
// looked through: the predicate takes nothing out.
bool keyPressQueued() {
    bool found = false;
    XEvent unused;
    XCheckIfEvent(display(), &unused, [](Display*, XEvent* event, XPointer seen) -> Bool {
        if (isKeyPress(*event))
            *reinterpret_cast<bool*>(seen) = true;
        return False;
    }, reinterpret_cast<XPointer>(&found));
    return found;
}

// A real key press and release; true once the press has come from the X
// server and waits in the deck's queue (how soon the server delivers it is
// the server's affair, not the deck's).
bool press(char key) {
    const char name[2] = {key, '\0'};
    const KeyCode code = XKeysymToKeycode(display(), XStringToKeysym(name));
    XTestFakeKeyEvent(display(), code, True, CurrentTime);
    XTestFakeKeyEvent(display(), code, False, CurrentTime);
    XFlush(display());
    return waitFor(keyPressQueued, 2s);
}

// Counts the heartbeat's ticks as the deck's event loop hands them out, and
// notes the count when a key reaches the deck.
class TickCounter : public wxEventFilter {
public:
    TickCounter() { wxEvtHandler::AddFilter(this); }
    ~TickCounter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_TIMER && event.GetId() == spoolwaveFrm::ID_WXTIMER1)
            ++ticks;
        else if (event.GetEventType() == wxEVT_KEY_DOWN)
            ticksAtKey = ticks;
        return Event_Skip;
    }
    long ticks = 0;
    long ticksAtKey = -1;
};

class TapeLoading : public testing::Test {
protected:
    void SetUp() override {
        resetDeckToStartState();
        ASSERT_TRUE(writeTone(dir_.path("short.wav"), ToneSpec{.seconds = 1.0}));
        ASSERT_TRUE(writeTone(dir_.path("other.wav"), ToneSpec{.seconds = 2.0}));
        ASSERT_TRUE(writeTone(dir_.path("first.wav"), ToneSpec{.seconds = 3.0}));
        // A minute at another rate, decoded and resampled: a long load for its size.
        ASSERT_TRUE(writeTone(dir_.path("long.wav"), ToneSpec{.seconds = 60.0, .rate = 48000}));
    }
    void TearDown() override {
        BASS_ChannelPause(channel);
        render(kRate / 10);
        resetDeckToStartState();
    }
    static wxString nameField() { return deck().WxStatusBar1->GetStatusText(0); }
    static QWORD length() { return BASS_ChannelGetLength(sam, BASS_POS_BYTE); }

    TempDir dir_;
};

// Each digit sets the level on the tape that plays at once, while the long
// tape still loads: the window's thread is not decoding. "At once" is counted
// in the deck's own heartbeat ticks from the moment the key waits in its
// queue: the tick due next, and on a busy machine one more that the event
// loop hands out in the key's own turn ahead of it (GTK hands out one event
// a turn, and other events may stand before the key).
TEST_F(TapeLoading, KeysActOnThePlayingTapeWithinATickWhileALongTapeLoads) {
    ASSERT_TRUE(openTape(dir_.path("short.wav"), "short.wav"));
    pressButton(&spoolwaveFrm::WxButton1Click);
    const HCHANNEL playing = channel;
    ASSERT_TRUE(focusDeck());
    TickCounter counter;

    deck().OpenTape(dir_.path("long.wav"), "long.wav");
    EXPECT_EQ(nameField(), L"Loading long.wav\u2026");
    EXPECT_EQ(captureDeck(deck()).tape, dir_.path("long.wav")) << "a set saved now loses the tape on its way";
    int whileLoading = 0;
    bool progressShown = false;
    for (int i = 0; deck().TapeLoading() && i < 40; ++i) {
        const int digit = i % 9 + 1;
        const long ticksBefore = counter.ticks;
        ASSERT_TRUE(press(static_cast<char>('0' + digit)));
        ASSERT_TRUE(pumpUntil([&] { return deck().WxSlider1->GetValue() == digit * 10; }, 2s)) << digit;
        EXPECT_LE(counter.ticksAtKey - ticksBefore, 2) << "key " << digit << " waited for ticks";
        if (!deck().TapeLoading())
            break;
        ++whileLoading;
        EXPECT_EQ(vol, digit * 10.0f);
        EXPECT_EQ(channel, playing);
        progressShown = progressShown || nameField().Matches(L"Loading long.wav\u2026 * %");
    }
    EXPECT_GE(whileLoading, 3) << "keys acted on only once the tape had loaded";
    EXPECT_TRUE(progressShown);

    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(nameField(), "long.wav");
    EXPECT_NE(channel, playing);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(length(), 60u * kBytesPerSecond);
    EXPECT_EQ(vol, static_cast<float>(deck().WxSlider1->GetValue()));
}

// Called off while it decodes, or once decoded but before the window has
// taken it: either way the first tape never becomes the deck's.
TEST_F(TapeLoading, ASecondLoadCallsOffTheFirst) {
    for (const bool decoded : {false, true}) {
        SCOPED_TRACE(decoded ? "decoded" : "decoding");
        ASSERT_TRUE(openTape(dir_.path("other.wav"), "other.wav"));
        const std::string first = decoded ? "first.wav" : "long.wav";
        deck().OpenTape(dir_.path(first), first);
        if (decoded) {  // its hand-over to the window is queued, not yet run
            ASSERT_TRUE(waitFor([] { return deck().m_tapeLoad->done(); }, 10s));
        }
        deck().OpenTape(dir_.path("short.wav"), "short.wav");
        ASSERT_TRUE(waitForLoad());
        EXPECT_EQ(nameField(), "short.wav");
        EXPECT_EQ(sfilename, dir_.path("short.wav"));
        EXPECT_EQ(length(), kBytesPerSecond);
    }
}

}  // namespace
