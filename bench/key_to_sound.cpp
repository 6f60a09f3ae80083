// Key press to first heard sample. A real X key event (XTest) goes to a real
// deck (the test driver process): Space plays a tape whose first sample is
// loud, the next Space stops it. Each delay runs from the moment the event is
// sent to the moment the sound server plays the first loud sample:
//  - PulseAudio: the test sink's monitor, read in 2 ms fragments; a frame is
//    heard when the earliest-arriving fragments say (arrival minus what came
//    after it in the fragment).
//  - PipeWire's PulseAudio service, private PipeWires at quanta 256 and
//    1024 (when PipeWire is installed): as PulseAudio.
//  - JACK, private servers on the dummy driver at 128 and 256 frames: a
//    capture client, by the server's own clock for the period the sample
//    passed the graph in, plus the playback ports' latency.
//
// Usage: key_to_sound [presses [pulse-only driver]]
//   presses: timed plays per output (default 24); a driver path (another
//   build's test driver) measures only PulseAudio with it, for a before/after.
//   Needs a display and a PulseAudio server (scripts/env.sh).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <jack/jack.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_ears.h"
#include "child_process.h"
#include "deck_driver_process.h"
#include "private_jack_server.h"
#include "private_pipewire.h"
#include "tape_files.h"

using namespace std::chrono_literals;
using spoolwave::monotonicNs;

namespace {

constexpr int kRate = 44100;

// Frames at which the left side turns loud after at least 50 ms of quiet.
std::vector<std::size_t> onsets(const std::vector<std::int16_t>& stereo) {
    std::vector<std::size_t> found;
    std::size_t quiet = kRate / 20;
    for (std::size_t f = 0; f < stereo.size() / 2; ++f) {
        const bool loud = std::abs(stereo[2 * f]) > 3276;
        if (loud && quiet >= kRate / 20)
            found.push_back(f);
        quiet = loud ? 0 : quiet + 1;
    }
    return found;
}

struct Figures {
    std::vector<double> ms;
    int missed = 0;
    double serverLatencyMs = 0;
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// One deck, `presses` timed plays, heard by `ear`.
Figures measure(DeckDriverProcess& deck, Ear& ear, const std::string& tape, int presses) {
    Figures figures;
    figures.serverLatencyMs = ear.serverLatencyMs();
    if (!deck.ready() || !deck.command("load " + tape)) {
        std::fprintf(stderr, "the deck did not come up\n");
        return figures;
    }
    std::string window = commandOutput("xdotool search --sync --onlyvisible --name '^Spool Wave$' | head -n1");
    window.erase(window.find_last_not_of(" \n") + 1);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || window.empty() || !run("xdotool windowfocus --sync " + window)) {
        std::fprintf(stderr, "no deck window to press keys in\n");
        return figures;
    }
    const KeyCode space = XKeysymToKeycode(display, XK_space);
    const auto press = [&] {
        const std::int64_t sent = monotonicNs();
        XTestFakeKeyEvent(display, space, True, 0);
        XFlush(display);
        std::this_thread::sleep_for(20ms);
        XTestFakeKeyEvent(display, space, False, 0);
        XFlush(display);
        return sent;
    };
    std::mt19937 random(7);
    std::vector<std::int64_t> playsSent;
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < presses; ++i) {
        playsSent.push_back(press());
        std::this_thread::sleep_for(std::chrono::milliseconds(250 + random() % 50));
        press();
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 100));
    }
    std::this_thread::sleep_for(300ms);
    XCloseDisplay(display);
    const std::vector<std::int16_t> heard = ear.stop();
    const std::vector<std::size_t> starts = onsets(heard);
    for (const std::int64_t sent : playsSent) {
        const auto first = std::find_if(starts.begin(), starts.end(),
                                        [&](std::size_t f) { return ear.heardNs(f) > sent; });
        if (first == starts.end() || ear.heardNs(*first) - sent > 200'000'000)
            ++figures.missed;
        else
            figures.ms.push_back(static_cast<double>(ear.heardNs(*first) - sent) / 1e6);
    }
    return figures;
}

void report(const char* output, const char* period, const Figures& figures) {
    if (figures.ms.empty()) {
        std::printf("%-24s %-26s no press heard (%d missed)\n", output, period, figures.missed);
        return;
    }
    std::printf("%-24s %-26s n %2zu  median %5.1f ms  p95 %5.1f ms  min %5.1f  max %5.1f%s\n", output, period,
                figures.ms.size(), percentile(figures.ms, 0.5), percentile(figures.ms, 0.95),
                *std::min_element(figures.ms.begin(), figures.ms.end()),
                *std::max_element(figures.ms.begin(), figures.ms.end()),
                figures.missed > 0 ? ("  (" + std::to_string(figures.missed) + " missed)").c_str() : "");
    if (figures.serverLatencyMs > 0) {
        // The deck's own share: the key's way to the deck, and the wait for the next period.
        std::printf("%-24s %-26s the server's playback latency %.1f ms; the rest: median %5.1f ms  p95 %5.1f ms\n",
                    "", "", figures.serverLatencyMs, percentile(figures.ms, 0.5) - figures.serverLatencyMs,
                    percentile(figures.ms, 0.95) - figures.serverLatencyMs);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::atoi(argv[1]) : 24;
    const std::string otherDriver = argc > 2 ? argv[2] : "";
    TempDir dir;
    const std::string tape = dir.path("square.wav");
    std::vector<float> square(2 * kRate);
    for (std::size_t f = 0; f < square.size() / 2; ++f)
        square[2 * f] = square[2 * f + 1] = (f / 22) % 2 == 0 ? 0.5f : -0.5f;
    if (!writeFrames(tape, square, 2, kRate)) {
        std::fprintf(stderr, "could not write the tape\n");
        return 1;
    }

    std::printf("key press -> first heard sample, %d presses each\n", presses);
    {
        DeckDriverProcess deck({.args = {"--audio=pulse"}, .driver = otherDriver});
        MonitorEar ear;
        report(otherDriver.empty() ? "PulseAudio" : "PulseAudio (other build)", "10 ms period, 40 ms buffer",
               ear.ok() ? measure(deck, ear, tape, presses) : Figures{});
    }
    if (!otherDriver.empty())
        return 0;
    if (std::system("command -v pipewire >/dev/null 2>&1") == 0) {
        const char* pulseServer = std::getenv("PULSE_SERVER");
        const std::string ownPulse = pulseServer != nullptr ? pulseServer : "";
        for (const int quantum : {256, 1024}) {
            PrivatePipeWire pipewire(quantum);
            if (!pipewire.ready()) {
                std::fprintf(stderr, "PipeWire did not come up\n");
                continue;
            }
            setenv("PULSE_SERVER", pipewire.pulseEnv().at("PULSE_SERVER")->c_str(), 1);
            DeckDriverProcess deck({.args = {"--audio=pulse"}});
            MonitorEar ear;
            char period[64];
            std::snprintf(period, sizeof period, "quantum %d = %.1f ms", quantum, quantum * 1000.0 / kRate);
            report("pipewire-pulse", period, ear.ok() ? measure(deck, ear, tape, presses) : Figures{});
        }
        if (pulseServer != nullptr)
            setenv("PULSE_SERVER", ownPulse.c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }
    for (const int frames : {128, 256}) {
        PrivateJackServer server(kRate, frames, dir.path("jackd.log"));
        if (!server.ready()) {
            std::fprintf(stderr, "the JACK server did not start\n");
            return 1;
        }
        DeckDriverProcess deck({.args = {"--audio=jack"}});
        deck.ready();
        JackEar ear;
        char period[64];
        std::snprintf(period, sizeof period, "%d frames = %.1f ms period", frames, frames * 1000.0 / kRate);
        report("JACK (dummy driver)", period, ear.ok() ? measure(deck, ear, tape, presses) : Figures{});
    }
    return 0;
}
