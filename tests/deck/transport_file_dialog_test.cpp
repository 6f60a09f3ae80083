// The Open button through the real GTK file chooser, driven by real key
// presses (xdotool) as a performer would: Escape, or Ctrl+L, a path pasted
// into the location entry and Return. The chooser runs in this process, so a
// timer in its modal loop watches it: each key is pressed once the chooser is
// ready for it, and again only when the chooser shows that it was lost.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <wx/timer.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "deck_test.h"
#include "tape_files.h"

extern char** environ;

using namespace spoolwave;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Runs xdotool with the given arguments; true if it exited with status 0.
bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The deck's chooser as seen from inside its process, on the GUI thread.
class Chooser {
public:
    Chooser() : widget_(deck().WxOpenFileDialog1->GetHandle()) {
        handler_ = g_signal_connect(widget_, "key-press-event", G_CALLBACK(&Chooser::keyArrived), this);
    }
    ~Chooser() { g_signal_handler_disconnect(widget_, handler_); }
    Chooser(const Chooser&) = delete;
    Chooser& operator=(const Chooser&) = delete;

    bool shown() const { return gtk_widget_get_mapped(widget_); }
    bool focused() const { return shown() && gtk_window_has_toplevel_focus(GTK_WINDOW(widget_)); }
    std::string windowId() const { return std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(widget_))); }
    // The location entry's text while the entry has the keyboard focus.
    std::optional<std::string> locationText() const {
        GtkWidget* focus = focused() ? gtk_window_get_focus(GTK_WINDOW(widget_)) : nullptr;
        if (focus == nullptr || std::strcmp(G_OBJECT_TYPE_NAME(focus), "GtkFileChooserEntry") != 0)
            return std::nullopt;
        return gtk_entry_get_text(GTK_ENTRY(focus));
    }
    // Return opens only once the chooser has taken in the entry's text and enabled its Open button.
    bool canOpen() const {
        GtkWidget* open = gtk_window_get_default_widget(GTK_WINDOW(widget_));
        return open != nullptr && gtk_widget_is_sensitive(open);
    }
    // How many keys (not counting modifiers) have reached the chooser.
    unsigned keysArrived() const { return keys_; }

private:
    static gboolean keyArrived(GtkWidget*, GdkEventKey* event, gpointer self) {
        if (event->is_modifier == 0)
            ++static_cast<Chooser*>(self)->keys_;
        return FALSE;
    }

    GtkWidget* widget_;
    gulong handler_ = 0;
    unsigned keys_ = 0;
};

// One key press and what shows that it did its work.
struct Step {
    std::string key;              // as xdotool names it
    std::function<bool()> ready;  // the chooser is ready for the key
    std::function<bool()> done;   // the key has done its work
    // How long after the press the key's work may still be under way; past
    // that, a key that arrived had no effect and is pressed again. None: a
    // key that arrived is never pressed again.
    std::optional<std::chrono::milliseconds> settle;
};

// A key that has not reached the chooser this long after xdotool sent it, with
// nothing from the X server left to handle, went elsewhere.
constexpr auto kLost = 2s;
// However slow the machine, the chooser is driven within this or closed.
constexpr auto kGiveUp = 60s;

// Presses the steps' keys in turn on the chooser, from a timer in its modal loop.
class ChooserDriver {
public:
    ChooserDriver(Chooser& chooser, std::vector<Step> steps)
        : chooser_(chooser), steps_(std::move(steps)), giveUpAt_(Clock::now() + kGiveUp) {}

    void tick() {
        started_ = started_ || chooser_.shown();
        if (!started_ || finished())
            return;
        const Step& step = steps_[next_];
        if (step.done()) {
            ++next_;
            pressedAt_.reset();
            return;
        }
        if (!chooser_.shown())
            return;
        if (Clock::now() > giveUpAt_) {
            const std::optional<std::string> text = chooser_.locationText();
            trouble_ = "stuck at " + step.key + " after " + std::to_string(presses_) + " presses, the location entry " +
                       (text ? "showing \"" + *text + "\"" : "not focused");
            deck().WxOpenFileDialog1->EndModal(wxID_CANCEL);
            return;
        }
        if (pressedAt_ && !pressAgain(step))
            return;
        if (!chooser_.focused()) {
            focus();
            return;
        }
        if (!step.ready())
            return;
        keysBefore_ = chooser_.keysArrived();
        pressedAt_ = Clock::now();
        ++presses_;
        xdotool({"key", step.key});
    }

    bool finished() const { return next_ == steps_.size(); }
    const std::string& trouble() const { return trouble_; }

private:
    bool pressAgain(const Step& step) {
        const auto since = Clock::now() - *pressedAt_;
        if (chooser_.keysArrived() > keysBefore_)
            return step.settle && since > *step.settle;
        if (since < kLost)
            return false;
        // After a round trip, whatever the X server sent this process (the key
        // too, if it came here) is queued.
        gdk_display_sync(gdk_display_get_default());
        return !gdk_events_pending();
    }

    // XTest keys go to the X focus, which a window gets without a window manager only when asked.
    void focus() {
        const auto now = Clock::now();
        if (focusAskedAt_ && now - *focusAskedAt_ < kLost)
            return;
        focusAskedAt_ = now;
        xdotool({"windowfocus", chooser_.windowId()});
    }

    Chooser& chooser_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool started_ = false;
    std::optional<Clock::time_point> pressedAt_;
    std::optional<Clock::time_point> focusAskedAt_;
    unsigned keysBefore_ = 0;
    int presses_ = 0;
    const Clock::time_point giveUpAt_;
    std::string trouble_;
};

// Presses Open and drives its chooser with the steps while the modal loop
// runs; "" once the last step is done, else what went wrong.
std::string openAndPress(Chooser& chooser, std::vector<Step> steps) {
    ChooserDriver driver(chooser, std::move(steps));
    wxTimer ticks;
    ticks.Bind(wxEVT_TIMER, [&driver](wxTimerEvent&) { driver.tick(); });
    ticks.Start(20);
    wxCommandEvent click(wxEVT_BUTTON, spoolwaveFrm::ID_WXBUTTON3);
    deck().WxButton3->GetEventHandler()->ProcessEvent(click);
    ticks.Stop();
    driver.tick();
    if (!driver.trouble().empty())
        return driver.trouble();
    return driver.finished() ? "" : "the chooser closed before its keys had done their work";
}

TEST(FileDialog, CancelKeepsThePlayingTapeAndAPastedPathLoads) {
    // The chooser stores its settings on close; keep them in memory, away from any session bus.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    resetDeckToStartState();
    TempDir dir;
    const std::string name = "tape-\xc3\xa9t\xc3\xa9.wav";  // "tape-été.wav"
    const std::string path = dir.path(name);
    ASSERT_TRUE(writeTone(dir.path("first.wav"), ToneSpec{.seconds = 3.0}));
    ASSERT_TRUE(writeTone(path, ToneSpec{.seconds = 3.0}));
    ASSERT_TRUE(openTape(wxString::FromUTF8(dir.path("first.wav")), "first.wav"));
    wxCommandEvent play(wxEVT_BUTTON);
    deck().WxButton1Click(play);
    const HCHANNEL firstChannel = channel;

    Chooser chooser;
    const auto always = [] { return true; };
    const auto closed = [&] { return !chooser.shown(); };
    ASSERT_EQ(openAndPress(chooser, {{"Escape", always, closed, 5s}}), "");
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(0), "first.wav");
    EXPECT_EQ(channel, firstChannel);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);

    // The path comes from the clipboard, which this process owns while the chooser runs.
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, path.c_str(), -1);
    const auto entryShown = [&] { return chooser.locationText().has_value(); };
    const auto pathEntered = [&] { return chooser.locationText() == path; };
    // Ctrl+L shows the location entry and focuses it (on a focused entry it
    // would hide it: the step is done before it is pressed).
    ASSERT_EQ(openAndPress(chooser, {{"ctrl+l", always, entryShown, 500ms},
                                     {"ctrl+v", [&] { return chooser.locationText() == ""; }, pathEntered, {}},
                                     {"Return", [&] { return pathEntered() && chooser.canOpen(); }, closed, 5s}}),
              "");
    gtk_clipboard_clear(clipboard);
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(0), wxString::FromUTF8(name));
    EXPECT_EQ(sfilename, wxString::FromUTF8(path));
    EXPECT_NE(channel, firstChannel);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);

    BASS_ChannelPause(channel);
    resetDeckToStartState();
}

}  // namespace
