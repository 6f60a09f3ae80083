// How closely a deck started in LinkHut's session stays on LinkHut's bar once
// it plays. LinkHut and the deck play through one private JACK server, in a
// network namespace of the benchmark's own; a capture client hears LinkHut on
// the left and the deck on the right. The deck loops one bar at 120 BPM that
// begins with a 4 kHz burst; each of its bursts is set against LinkHut's
// nearest bar click, both on the server's frame clock (so cycles the server
// skipped do not move one against the other), and each of the two against
// the session's bars as the server hears them (a line through LinkHut's
// clicks at their median phase): an offset off the line is the deck's or
// LinkHut's own. Four stretches of bars: at LinkHut's 120 BPM; just after
// LinkHut's +1 BPM (the deck's tape then plays at 121/120 of its speed);
// with the deck's Link turned off and on again (L) while it plays, where no
// bar may move; and with cycles missed, a client of the benchmark's own
// holding the graph for 20 ms every 3 s. The drift is the
// slope of a line through the deck's offsets from the bars.
//
// Usage: link_hut_onsets [bars]   (default 10 per stretch; needs root, a
//        display, and LinkHut installed)
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "deck_driver_process.h"
#include "jack_recording.h"
#include "link_hut.h"
#include "net_namespace.h"
#include "offset_figures.h"
#include "private_jack_server.h"
#include "tape_files.h"
#include "tone_onsets.h"
#include "wait.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr double kBurstHz = 4000;
constexpr double kBurstLevel = 0.5;
// LinkHut's click on the bar, and its loudness.
constexpr double kBarClickHz = 1567.98;
constexpr double kBarClickLevel = 1.0;

// A JACK client that, asked, sleeps through its process callback once: the
// server misses the cycles it holds.
class StallingClient {
public:
    StallingClient() {
        client_ = jack_client_open("bench-stall", JackNoStartServer, nullptr);
        if (client_ != nullptr && (jack_set_process_callback(client_, onProcess, this) != 0 || jack_activate(client_) != 0)) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~StallingClient() {
        if (client_ != nullptr)
            jack_client_close(client_);
    }
    StallingClient(const StallingClient&) = delete;
    StallingClient& operator=(const StallingClient&) = delete;

    bool ok() const { return client_ != nullptr; }
    void stallOnce(std::chrono::microseconds span) { stallUs_.store(span.count(), std::memory_order_relaxed); }

private:
    static int onProcess(jack_nframes_t, void* self) {
        if (const long us = static_cast<StallingClient*>(self)->stallUs_.exchange(0, std::memory_order_relaxed))
            usleep(static_cast<useconds_t>(us));
        return 0;
    }
    jack_client_t* client_ = nullptr;
    std::atomic<long> stallUs_{0};
};

// What one stretch of bars gave, in ms: the deck's bursts against LinkHut's
// nearest bar click, and each against the session's bars as this server
// hears them (a line of the bar's length through LinkHut's clicks, at their
// median phase), which tells which of the two a stray offset belongs to.
struct Stretch {
    std::vector<double> deckFromHut;
    std::vector<double> deckFromBars;
    std::vector<double> hutFromBars;
    std::vector<double> seconds;  // when each of the deck's bursts was heard
    int xruns = 0;
    std::int64_t skipped = 0;
};

// Over `bars` bars at `bpm`; `meanwhile` runs every 10 ms while they are recorded.
Stretch measure(int bars, double bpm, const std::function<void(double)>& meanwhile) {
    Stretch stretch;
    const double barFrames = 4 * 60.0 / bpm * kRate;
    JackRecording recording(bars * barFrames / kRate + 10);
    if (!recording.ok() || !recording.connectPort("LinkHut:out_1", 0) || !recording.connectDecks()) {
        std::fprintf(stderr, "could not record LinkHut and the deck\n");
        return stretch;
    }
    const auto until = static_cast<std::size_t>((bars + 0.5) * barFrames);
    const auto began = std::chrono::steady_clock::now();
    waitFor([&] { return recording.frames() >= until; },
            std::chrono::seconds(static_cast<int>(bars * barFrames / kRate) + 10), [&] {
                meanwhile(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
                std::this_thread::sleep_for(10ms);
            });
    const std::vector<std::int16_t> heard = recording.stop();
    stretch.xruns = recording.xruns();
    stretch.skipped = heard.size() >= 4 ? recording.skippedBetween(0, heard.size() / 2 - 1) : 0;
    // On the server's frame clock: the recorded frame's, plus the part of a frame.
    const auto onClock = [&](const std::vector<double>& frames) {
        std::vector<double> clock;
        for (const double frame : frames) {
            const double whole = std::floor(frame);
            clock.push_back(static_cast<double>(recording.serverFrame(static_cast<std::size_t>(whole))) + frame - whole);
        }
        return clock;
    };
    const std::vector<double> clicks = onClock(toneOnsets(heard, 0, kBarClickHz, kBarClickLevel));
    const std::vector<double> bursts = onClock(toneOnsets(heard, 1, kBurstHz * bpm / 120.0, kBurstLevel));
    if (clicks.empty() || bursts.empty()) {
        std::printf("  (heard %zu bar clicks and %zu bursts)\n", clicks.size(), bursts.size());
        return stretch;
    }
    std::vector<double> phases;
    for (const double click : clicks)
        phases.push_back(std::remainder(click - clicks.front(), barFrames));
    std::nth_element(phases.begin(), phases.begin() + static_cast<std::ptrdiff_t>(phases.size() / 2), phases.end());
    const double origin = clicks.front() + phases[phases.size() / 2];
    const auto fromBars = [&](double frame) { return 1000.0 * std::remainder(frame - origin, barFrames) / kRate; };
    for (const double click : clicks)
        stretch.hutFromBars.push_back(fromBars(click));
    for (const double burst : bursts) {
        const double nearest = *std::min_element(clicks.begin(), clicks.end(), [&](double a, double b) {
            return std::abs(burst - a) < std::abs(burst - b);
        });
        if (std::abs(burst - nearest) < 0.125 * barFrames)
            stretch.deckFromHut.push_back(1000.0 * (burst - nearest) / kRate);
        stretch.deckFromBars.push_back(fromBars(burst));
        stretch.seconds.push_back(burst / kRate);
    }
    if (stretch.deckFromHut.size() < bursts.size())
        std::printf("  (%zu of %zu bursts had no bar click within half a beat)\n",
                    bursts.size() - stretch.deckFromHut.size(), bursts.size());
    return stretch;
}

// Least-squares slope of the offsets against time, in ms per minute.
double driftMsPerMinute(const std::vector<double>& ms, const std::vector<double>& seconds) {
    if (ms.size() < 2 || ms.size() != seconds.size())
        return 0.0;
    double meanT = 0, meanY = 0;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        meanT += seconds[i];
        meanY += ms[i];
    }
    meanT /= static_cast<double>(ms.size());
    meanY /= static_cast<double>(ms.size());
    double num = 0, den = 0;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        num += (seconds[i] - meanT) * (ms[i] - meanY);
        den += (seconds[i] - meanT) * (seconds[i] - meanT);
    }
    return den > 0 ? 60.0 * num / den : 0.0;
}

void report(const char* what, const Stretch& stretch) {
    std::printf("%s: the server reported %d xruns and skipped %lld frames\n", what, stretch.xruns,
                static_cast<long long>(stretch.skipped));
    printOffsets("deck burst - LinkHut bar click", stretch.deckFromHut);
    printOffsets("deck burst - session bar", stretch.deckFromBars);
    printOffsets("LinkHut bar click - session bar", stretch.hutFromBars);
    std::printf("  %-34s %+.3f ms per minute\n", "drift of the deck from the bars",
                driftMsPerMinute(stretch.deckFromBars, stretch.seconds));
}

}  // namespace

int main(int argc, char** argv) {
    const int bars = argc > 1 ? std::atoi(argv[1]) : 10;
    NetNamespace net;
    TempDir dir;
    PrivateJackServer jack(kRate, 256, dir.path("jack.log"));
    if (!net.ok() || !jack.ready()) {
        std::fprintf(stderr, "no namespace or no JACK server: %s\n", net.error().c_str());
        return 1;
    }
    LinkHutScreen hut(net, dir.path("tmux.sock"));
    std::string why;
    if (!hut.join(false, why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const std::string tape = dir.path("bar.wav");
    if (!writeFrames(tape, burstTape(2.0, kBurstHz, 1), 2, kRate))
        return 1;
    DeckDriverProcess deck({.args = {"--network-sync", "--no-start-stop-sync", "--audio=jack"}, .wrapper = net.exec()});
    if (!deck.ready() || !deck.command("load " + tape) ||
        !waitFor([&] { return deck.state()["network_text"] == "Link:_1_peer,_120.0_BPM"; }, 60s)) {
        std::fprintf(stderr, "the deck did not meet LinkHut: %s\n", deck.state()["network_text"].c_str());
        return 1;
    }
    hut.press("Space");
    if (!waitFor([&] { return hut.plays(); }, 10s) || !deck.command("sync") ||
        !waitFor([&] { return deck.state()["status"] == "Playing"; }, 20s)) {
        std::fprintf(stderr, "LinkHut did not play, or the deck did not start in its session\n");
        return 1;
    }
    // Its first bars are LinkHut's count-in, timed while its estimate of its own period is young, and a
    // server just started on this machine misses cycles for a while.
    std::this_thread::sleep_for(10s);
    std::printf("a deck in LinkHut's session, one JACK server at 256 frames, %d bars per stretch\n", bars);

    const auto nothing = [](double) {};
    report("120 BPM", measure(bars, 120, nothing));

    hut.press("e");
    if (!waitFor([&] { return hut.tempo() > 120.5; }, 5s) ||
        !waitFor([&] { return deck.state()["network_text"] == "Link:_1_peer,_121.0_BPM"; }, 5s)) {
        std::fprintf(stderr, "LinkHut's +1 BPM did not reach the deck\n");
        return 1;
    }
    report("the bars after LinkHut's +1 BPM (121)", measure(bars, 121, nothing));

    // The deck's Link off and on again while it plays (L): off, it keeps the
    // session's timeline to itself; on, it joins LinkHut's session again.
    int toggles = 0;
    bool sawOff = false;
    const auto toggleLink = [&](double at) {
        if ((toggles == 0 && at >= 3.0) || (toggles == 1 && at >= 10.0)) {
            deck.command("key l");
            ++toggles;
        } else if (toggles == 1 && !sawOff && at >= 5.0) {
            sawOff = deck.state()["network_text"] == "Link:_off";
        }
    };
    report("121 BPM, the deck's Link off at 3 s and on at 10 s", measure(bars, 121, toggleLink));
    if (toggles != 2 || !sawOff ||
        !waitFor([&] { return deck.state()["network_text"] == "Link:_1_peer,_121.0_BPM"; }, 30s)) {
        std::fprintf(stderr, "the deck's Link did not go off and come back: %s\n",
                     deck.state()["network_text"].c_str());
        return 1;
    }

    StallingClient stalls;
    if (!stalls.ok()) {
        std::fprintf(stderr, "no stalling client\n");
        return 1;
    }
    double nextStall = 1.0;
    const auto stallNow = [&](double at) {
        if (at >= nextStall) {
            stalls.stallOnce(20ms);
            nextStall += 3.0;
        }
    };
    report("121 BPM, a client holding the graph 20 ms every 3 s", measure(bars, 121, stallNow));
    std::printf("underruns the deck counted: %s\n", deck.state()["underruns"].c_str());
    return 0;
}
