// The Open button through the real GTK file chooser, driven by synthetic key
// presses (xdotool) as a performer would type a path into it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "deck_test.h"
#include "tape_files.h"

extern char** environ;

using namespace spoolwave;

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

const char* const kChooserTitle = "^Choose a file$";

// Waits for the chooser to show, focuses it and presses the given keys.
bool typeOnceTheChooserShows(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"search", "--sync", "--onlyvisible", "--name", kChooserTitle,
                                  "windowfocus", "--sync", "sleep", "0.5"};
    args.insert(args.end(), keys.begin(), keys.end());
    return xdotool(args);
}

// Return while the location entry's completion list is up only takes the
// completion; the next Return opens the file.
bool pressReturnUntilTheChooserCloses() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!xdotool({"search", "--onlyvisible", "--name", kChooserTitle}))
            return true;
        xdotool({"key", "Return", "sleep", "1"});
    }
    return false;
}

// Presses Open and, once the chooser runs its modal loop, has a helper thread
// drive it. A timer closes a chooser that the helper could not drive, so the
// test fails instead of hanging.
bool openWhileTyping(const std::function<bool()>& drive) {
    std::atomic<bool> driven{false};
    std::thread typist;
    deck().CallAfter([&] { typist = std::thread([&] { driven = drive(); }); });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        if (deck().WxOpenFileDialog1->IsModal())
            deck().WxOpenFileDialog1->EndModal(wxID_CANCEL);
    });
    guard.StartOnce(30000);
    wxCommandEvent click(wxEVT_BUTTON, spoolwaveFrm::ID_WXBUTTON3);
    deck().WxButton3->GetEventHandler()->ProcessEvent(click);
    guard.Stop();
    if (typist.joinable())
        typist.join();
    pumpUntil([] { return !deck().WxOpenFileDialog1->IsShown(); }, std::chrono::seconds(5));
    return driven;
}

TEST(FileDialog, CancelKeepsThePlayingTapeAndATypedPathLoads) {
    // The chooser stores its settings on close; keep them in memory, away from any session bus.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    resetDeckToStartState();
    TempDir dir;
    const std::string name = "tape-\xc3\xa9t\xc3\xa9.wav";  // "tape-été.wav"
    ASSERT_TRUE(writeTone(dir.path("first.wav"), ToneSpec{.seconds = 3.0}));
    ASSERT_TRUE(writeTone(dir.path(name), ToneSpec{.seconds = 3.0}));
    deck().OpenTape(wxString::FromUTF8(dir.path("first.wav")), "first.wav");
    wxCommandEvent play(wxEVT_BUTTON);
    deck().WxButton1Click(play);
    const HCHANNEL firstChannel = channel;

    ASSERT_TRUE(openWhileTyping([] { return typeOnceTheChooserShows({"key", "Escape"}); }));
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(0), "first.wav");
    EXPECT_EQ(channel, firstChannel);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);

    ASSERT_TRUE(openWhileTyping([&] {
        return typeOnceTheChooserShows({"key", "ctrl+l", "type", "--delay", "40", dir.path(name)}) &&
               pressReturnUntilTheChooserCloses();
    }));
    EXPECT_EQ(deck().WxStatusBar1->GetStatusText(0), wxString::FromUTF8(name));
    EXPECT_EQ(sfilename, wxString::FromUTF8(dir.path(name)));
    EXPECT_NE(channel, firstChannel);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);

    BASS_ChannelPause(channel);
    resetDeckToStartState();
}

}  // namespace
