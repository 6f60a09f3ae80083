// How closely linked decks begin together, as heard on the sound server.
// Three real decks (test driver processes) play into one sink while its
// monitor is recorded: the master loops a tape that begins with a burst of
// 1 kHz, two sync decks in once mode begin theirs with bursts of 2.5 and 4 kHz.
// Each time both have started, they are armed again. Every sync start is
// measured against the master's loop start nearest to it, and against the
// other sync deck's start, from the recording alone.
//
// Usage: link_alignment [passes [master seconds ...]]
//        (default 10 passes each of 0.5 2 8 30 s; needs a display and a sound
//        server). With SPOOLWAVE_BENCH_BUSY=1 a thread keeps the other core busy.
//        The decks play through PulseAudio, and then through JACK too when
//        scripts/env.sh started a test JACK server (SPOOLWAVE_TEST_JACK).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "deck_driver_process.h"
#include "jack_recording.h"
#include "monitor_recording.h"
#include "offset_figures.h"
#include "tape_files.h"
#include "tone_onsets.h"
#include "wait.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr double kAmplitude = 0.5;

struct Figures {
    std::vector<double> toMaster;  // ms, sync start - nearest master loop start
    std::vector<double> between;   // ms, first sync deck - second, same signal
};

double msNearest(const std::vector<double>& onsets, double frame) {
    double best = 1e9;
    for (double onset : onsets)
        if (std::abs(frame - onset) < std::abs(best))
            best = frame - onset;
    return 1000.0 * best / kRate;
}

bool rearmed(DeckDriverProcess& deck) {
    // Armed once the link it started on has dropped at its own 30 %, and its
    // slider has left 30: a link made while it still reads 30 drops at once.
    if (!waitFor([&] {
            auto state = deck.state();
            return state["sync_button"] == "Sync" && state["slider"] != "30";
        }, 60s, [] { std::this_thread::sleep_for(10ms); }))
        return false;
    // Armed: linked ("..."); it may have placed its start already, so "sync" can read 0.
    return deck.command("sync") && deck.state()["sync_button"] == "...";
}

Figures measure(double masterSeconds, int passes, const TempDir& dir, bool jack) {
    // At least 2.5 s, as in the runs these figures were first compared with:
    // a sync deck's 30 %, where it lets go of its link and is armed again,
    // then comes well after its start.
    const double syncSeconds[] = {std::max(2.5, 0.6 * masterSeconds), std::max(2.7, 0.45 * masterSeconds)};
    const std::string masterTape = dir.path("master.wav");
    const std::string syncTapes[] = {dir.path("sync1.wav"), dir.path("sync2.wav")};
    writeFrames(masterTape, burstTape(masterSeconds, 1000, 0), 2, kRate);
    writeFrames(syncTapes[0], burstTape(syncSeconds[0], 2500, 1), 2, kRate);
    writeFrames(syncTapes[1], burstTape(syncSeconds[1], 4000, 0), 2, kRate);

    const DeckDriverOptions options{.args = {jack ? "--audio=jack" : "--audio=pulse"}};
    DeckDriverProcess master(options), first(options), second(options);
    DeckDriverProcess* syncs[] = {&first, &second};
    Figures figures;
    if (!master.ready() || !first.ready() || !second.ready()) {
        std::fprintf(stderr, "the decks did not come up\n");
        return figures;
    }
    master.command("load " + masterTape);
    for (int i = 0; i < 2; ++i) {
        syncs[i]->command("toggle");  // once mode: one pass per start
        syncs[i]->command("load " + syncTapes[i]);
    }
    master.command("master");
    std::unique_ptr<HeardRecording> recording;
    if (jack) {
        auto patched = std::make_unique<JackRecording>(passes * (2.0 * masterSeconds + 5.0) + 30.0);
        patched->connectDecks();
        recording = std::move(patched);
    } else {
        recording = std::make_unique<MonitorRecording>();
    }
    if (!recording->ok() || master.state()["server"] != "1") {
        std::fprintf(stderr, "no recording or no master\n");
        return figures;
    }
    master.command("play");
    first.command("sync");
    second.command("sync");
    for (int pass = 0; pass < passes; ++pass) {
        for (DeckDriverProcess* deck : syncs)
            if (!waitFor([&] { return deck->state()["sync"] == "0"; }, std::chrono::seconds(10 + 3 * static_cast<int>(masterSeconds)),
                         [] { std::this_thread::sleep_for(10ms); })) {
                std::fprintf(stderr, "no start in pass %d\n", pass + 1);
                passes = pass;
            }
        if (pass + 1 < passes && (!rearmed(first) || !rearmed(second))) {
            std::fprintf(stderr, "could not arm again after pass %d\n", pass + 1);
            break;
        }
    }
    // The last starts may still lie a pass ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(1000 * masterSeconds) + 1500));
    const std::vector<std::int16_t> heard = recording->stop();

    const std::vector<double> masterStarts = toneOnsets(heard, 0, 1000, kAmplitude);
    const std::vector<double> firstStarts = toneOnsets(heard, 1, 2500, kAmplitude);
    const std::vector<double> secondStarts = toneOnsets(heard, 0, 4000, kAmplitude);
    for (double start : firstStarts)
        figures.toMaster.push_back(msNearest(masterStarts, start));
    for (double start : secondStarts) {
        figures.toMaster.push_back(msNearest(masterStarts, start));
        figures.between.push_back(-msNearest(firstStarts, start));
    }
    std::printf("%s, master %.2f s: %zu master loop starts heard, %zu + %zu sync starts", jack ? "JACK" : "PulseAudio",
                masterSeconds, masterStarts.size(), firstStarts.size(), secondStarts.size());
    if (jack)
        std::printf(", %d xruns", recording->xruns());
    std::printf("\n");
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::atoi(argv[1]) : 10;
    std::vector<double> lengths;
    for (int i = 2; i < argc; ++i)
        lengths.push_back(std::atof(argv[i]));
    if (lengths.empty())
        lengths = {0.5, 2.0, 8.0, 30.0};

    std::atomic<bool> done{false};
    std::thread busy;
    const char* busyWanted = std::getenv("SPOOLWAVE_BENCH_BUSY");
    const bool keepBusy = busyWanted != nullptr && std::string(busyWanted) == "1";
    if (keepBusy)
        busy = std::thread([&] {
            volatile double sink = 0;
            while (!done.load(std::memory_order_relaxed))
                for (int i = 0; i < 100000; ++i)
                    sink = sink + std::sqrt(static_cast<double>(i));
        });
    std::printf("linked decks, %d passes per master length, other core %s\n", passes, keepBusy ? "busy" : "idle");
    TempDir dir;
    const bool withJack = useTestJackServer();
    for (double seconds : lengths)
        for (const bool jack : {false, true}) {
            if (jack && !withJack)
                continue;
            const Figures figures = measure(seconds, passes, dir, jack);
            printOffsets("sync start - master loop start", figures.toMaster);
            printOffsets("sync deck - sync deck", figures.between);
            if (jack) {
                // The onsets tell a frame apart: within one is on the frame.
                const auto onFrame = std::count_if(figures.toMaster.begin(), figures.toMaster.end(),
                                                   [](double ms) { return std::abs(ms) <= 1000.0 / kRate; });
                std::printf("  on the master's very frame: %td of %zu sync starts\n", onFrame, figures.toMaster.size());
            }
        }
    if (!withJack)
        std::printf("(no test JACK server: PulseAudio only)\n");
    done = true;
    if (busy.joinable())
        busy.join();
    return 0;
}
