// CPU cost of the deck's timers: an idle deck (heartbeat only), a deck with a
// loop-start mute armed (1 ms polling), and bare wx programs with the same
// timers; and of a playing deck's position display, with the tape's waveform
// behind the slider and without it (the thumb moves 50 times a second on the
// 2 s tape). All run side by side for the same span.
//
// Usage: deck_timers_cpu [seconds]   (default 60; needs a display and a sound server)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <wx/wx.h>

#include "spoolwaveFrm.h"
#include "tape_waveform.h"

// Spawns this same binary once per mode and lets each child report its own CPU share, so that the
// parent only waits and counts failures. In a child, BenchApp builds either a bare frame or a real
// deck, then moves on by one-shot timers: settle_ runs out and takes the baseline, end_ runs out
// and prints. A deck child first polls until its tape has loaded, and only then is it put in its
// mode and left to settle. Everything in a child happens in wx event handlers, so its members need
// no locking.
extern char** environ;

namespace {

constexpr int kSettleMs = 2000;

// User plus system time of the whole process, its threads included, so a deck's audio work counts
// as well as its timers.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Two seconds of a quiet 16-bit stereo tone, so that the deck has a tape to stand in.
bool writeTape(const std::string& path) {
    // Two seconds are 88200 frames of 4 bytes, 352800 bytes of samples; the RIFF size below adds
    // the 36 header bytes that follow it.
    const std::uint32_t rate = 44100, frames = 2 * rate, bytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    // Both helpers write in the machine's own byte order, which is WAV's order on a little-endian
    // machine.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // A sawtooth from -2000 to 1960 that repeats every 100 frames, 441 Hz.
        const auto s = static_cast<std::int16_t>((i % 100) * 40 - 2000);
        u16(static_cast<std::uint16_t>(s));
        u16(static_cast<std::uint16_t>(s));
    }
    return static_cast<bool>(out);
}

// One measured program: what runs in it, and its figure once done.
class BenchApp : public wxApp {
public:
    BenchApp(std::string mode, int seconds) : mode_(std::move(mode)), seconds_(seconds) {}

    bool OnInit() override {
        settle_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { startMeasuring(); });
        if (mode_ == "bare-10" || mode_ == "bare-10+1") {
            buildBare();
            // The settling time starts from the event loop, so building the window does not eat
            // into it.
            CallAfter([this] { settle_.StartOnce(kSettleMs); });
        } else {
            buildDeck();
        }
        end_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { finish(); });
        return true;
    }

private:
    void buildBare() {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(317, 188));
        frame->Show(true);
        // The handlers do nothing, so the figure is the cost of the timer wakeups alone.
        heartbeat_.Bind(wxEVT_TIMER, [](wxTimerEvent&) {});
        heartbeat_.Start(10, wxTIMER_CONTINUOUS);
        if (mode_ == "bare-10+1") {
            poll_.Bind(wxEVT_TIMER, [](wxTimerEvent&) {});
            poll_.Start(1, wxTIMER_CONTINUOUS);
        }
    }

    void buildDeck() {
        deck_ = new spoolwave::spoolwaveFrm(nullptr, 1, "spoolwave", wxDefaultPosition, wxDefaultSize, 0x20009c44);
        SetTopWindow(deck_);
        deck_->Show(true);
        // A paused tape standing at its middle: the heartbeat keeps the position at
        // 50, so an armed loop-start mute polls for the whole run.
        tapePath_ = "/tmp/deck_timers_cpu_" + std::to_string(getpid()) + ".wav";
        // Holds for now only whether the file was written; prepareDeck() also asks for a channel
        // once loading is over.
        tapeLoaded_ = writeTape(tapePath_);
        deck_->OpenTape(tapePath_, "bench.wav");
        // Loading may go on after OpenTape() returns, so this looks every 10 ms and stops itself
        // before preparing the deck, which must happen once.
        loaded_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (deck_->TapeLoading())
                return;
            loaded_.Stop();
            prepareDeck();
            settle_.StartOnce(kSettleMs);
        });
        loaded_.Start(10, wxTIMER_CONTINUOUS);
    }

    void prepareDeck() {
        std::remove(tapePath_.c_str());
        tapeLoaded_ = tapeLoaded_ && spoolwave::channel != 0;
        if (mode_ == "playing" || mode_ == "playing-bare") {
            if (mode_ == "playing-bare")
                deck_->m_waveform->show({});
            // The deck's handlers are called directly with empty events, in place of a click, a
            // drag or a key.
            wxCommandEvent play;
            deck_->WxButton1Click(play);
            return;
        }
        // SetValue() sends no scroll event, so the handler is called by hand to make the deck act
        // on the new position.
        deck_->TapeSlider->SetValue(50);
        wxScrollEvent seek;
        deck_->TapeSliderScroll(seek);
        if (mode_ == "deck-armed") {
            wxKeyEvent j(wxEVT_KEY_DOWN);
            j.m_keyCode = 'J';
            deck_->OnKeyDown(j);
        }
    }

    void startMeasuring() {
        cpuStart_ = cpuSeconds();
        wallStart_ = std::chrono::steady_clock::now();
        end_.StartOnce(seconds_ * 1000);
    }

    void finish() {
        const double cpu = cpuSeconds() - cpuStart_;
        // Divides by the time that really passed, since the timer may fire late: 0.30 s of CPU in
        // 60.0 s prints as 0.50 %.
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
        std::string note;
        // Notes qualify a figure without failing the run; a bare program has no deck and so gets
        // none.
        if (deck_ != nullptr && !tapeLoaded_)
            note += " (no tape loaded)";
        // Matches at position 0 only, so it covers both playing modes.
        if (mode_.rfind("playing", 0) == 0 && BASS_ChannelIsActive(spoolwave::channel) != BASS_ACTIVE_PLAYING)
            note += " (the tape stopped playing)";
        if (mode_ == "deck-armed" &&
            !(spoolwave::what == "jj" && deck_->FadeOutTimer->IsRunning()))
            note += " (the armed mute fired: the figure is not of 1 ms polling)";
        std::printf("%-11s %7.2f %% of one core  (%.2f s CPU in %.1f s)%s\n", mode_.c_str(), 100.0 * cpu / wall, cpu,
                    wall, note.c_str());
        std::fflush(stdout);
        // Ends the process here, without unwinding through wxEntry() or destroying the deck.
        std::exit(0);
    }

    std::string mode_;
    int seconds_;
    spoolwave::spoolwaveFrm* deck_ = nullptr;
    std::string tapePath_;
    bool tapeLoaded_ = false;
    wxTimer heartbeat_, poll_, loaded_, settle_, end_;
    double cpuStart_ = 0;
    std::chrono::steady_clock::time_point wallStart_;
};

// wxEntry() uses the instance set here instead of creating one. main() passes an argc of 1, so wx
// never parses the child's own arguments.
int runChild(const std::string& mode, int seconds, int argc, char** argv) {
    wxApp::SetInstance(new BenchApp(mode, seconds));
    return wxEntry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argv[2], std::atoi(argv[3]), 1, argv);

    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    // atoi() gives 0 for text that is no number, so that lands here too.
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
        return 2;
    }
    std::printf("CPU over %d s, each program in its own process, all at once:\n", seconds);
    // Flushed before any child starts, or the heading could come out after their lines when the
    // output is a pipe or file.
    std::fflush(stdout);
    const std::string secondsArg = std::to_string(seconds);
    std::vector<pid_t> children;
    for (const char* mode : {"deck-idle", "deck-armed", "playing", "playing-bare", "bare-10", "bare-10+1"}) {
        std::vector<char*> args = {argv[0], const_cast<char*>("--child"), const_cast<char*>(mode),
                                   const_cast<char*>(secondsArg.c_str()), nullptr};
        pid_t pid = 0;
        // /proc/self/exe finds this program whatever the working directory or argv[0].
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args.data(), environ) != 0) {
            std::perror("posix_spawn");
            return 1;
        }
        children.push_back(pid);
    }
    int failures = 0;
    // Waits in the order of spawning, while the figures appear in the order the children finish.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal counts as failed, as does one with a nonzero exit code.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failures;
    }
    std::printf("deck-idle: heartbeat only; deck-armed: heartbeat and a loop-start mute polling every 1 ms;\n"
                "playing: a tape playing in a loop, its waveform behind the position slider;\n"
                "playing-bare: the same with no waveform drawn, as a deck looked before it had one;\n"
                "bare-10: a wx frame with a 10 ms timer; bare-10+1: with a 1 ms timer added.\n");
    return failures == 0 ? 0 : 1;
}
