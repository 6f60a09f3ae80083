// How closely linked decks begin together, as heard on the sound server.
// Three real decks (test driver processes) play into one sink while its
// monitor is recorded (or, on JACK, a capture client patched to them): the
// master loops a tape that begins with a burst of 1 kHz; two sync decks in
// once mode, one tape shorter than the master's and one longer, begin theirs
// with bursts of 2.5 and 4 kHz. As a performer plays them, each is armed
// again as soon as it lets go of its link (at its own 30 %), so a long one is
// often still sounding when it starts again. Every sync start is measured
// against the master's loop start nearest to it, and against the other sync
// deck's start, from the recording alone.
//
// On JACK the starts are compared on the server's frame clock, and each one
// off the master's frame is set beside the master's words: a master the
// server skipped for cycles after its last word on that loop start has moved
// where its sync decks could no longer follow.
//
// Usage: link_alignment [passes [master seconds ...]]
//        (default 10 passes each of 0.5 2 8 s, with the other core idle and
//        then busy; needs a display and a sound server). The decks play
//        through PulseAudio, then through JACK too when scripts/env.sh
//        started a test JACK server (SPOOLWAVE_TEST_JACK), then through the
//        PulseAudio service of a private PipeWire at quanta 256 and 1024 when
//        PipeWire is installed.
//        SPOOLWAVE_BENCH_DRIVER=PATH runs another build's test driver.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "deck_driver_process.h"
#include "jack_recording.h"
#include "monitor_recording.h"
#include "offset_figures.h"
#include "private_pipewire.h"
#include "tape_files.h"
#include "tone_onsets.h"
#include "wait.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr double kAmplitude = 0.5;
// A master's words on one loop start lie closer than this (50 ms).
constexpr std::int64_t kSameLoopStartFrames = 2205;

struct Figures {
    std::vector<double> toMaster;  // ms, sync start - nearest master loop start
    std::vector<double> between;   // ms, first sync deck - second, same loop start
    // JACK only:
    int onFrame = 0;
    int offFrame = 0;
    int offWhereTheMasterMoved = 0;  // on the master's last word, the master moved after it
    int xruns = 0;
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
        }, 60s, [] { std::this_thread::sleep_for(5ms); }))
        return false;
    return deck.command("sync") && deck.state()["sync_button"] == "...";
}

// Each JACK start on the server's frame clock against the master's loop
// start nearest it and the master's last word on that loop start.
void judgeOnJack(const JackRecording& recording, const std::vector<double>& masterStarts,
                 const std::vector<double>& syncStarts, const std::vector<std::uint32_t>& words, Figures& figures) {
    const auto onClock = [&](double frame) { return recording.clockFrame(static_cast<std::size_t>(std::lround(frame))); };
    for (const double start : syncStarts) {
        const std::uint32_t at = onClock(start);
        std::int64_t fromLoopStart = INT64_MAX;
        for (const double loopStart : masterStarts) {
            const std::int64_t apart = static_cast<std::int32_t>(at - onClock(loopStart));
            if (std::llabs(apart) < std::llabs(fromLoopStart))
                fromLoopStart = apart;
        }
        if (std::llabs(fromLoopStart) <= 1) {
            ++figures.onFrame;
            continue;
        }
        ++figures.offFrame;
        std::optional<std::uint32_t> lastWord;
        for (const std::uint32_t word : words)
            if (std::llabs(static_cast<std::int32_t>(at - word)) < kSameLoopStartFrames)
                lastWord = word;
        const bool onLastWord = lastWord && std::abs(static_cast<std::int32_t>(at - *lastWord)) <= 1;
        if (onLastWord)
            ++figures.offWhereTheMasterMoved;
        std::printf("    off the master's frame by %+lld frames; %s\n", static_cast<long long>(fromLoopStart),
                    onLastWord ? "on its last word: the master moved after it"
                               : (lastWord ? "not on its last word either" : "no word on that loop start"));
    }
}

Figures measure(double masterSeconds, int passes, const TempDir& dir, bool jack, const std::string& server) {
    const double syncSeconds[] = {std::max(0.3, 0.6 * masterSeconds), 1.45 * masterSeconds};
    const std::string masterTape = dir.path("master.wav");
    const std::string syncTapes[] = {dir.path("sync1.wav"), dir.path("sync2.wav")};
    writeFrames(masterTape, burstTape(masterSeconds, 1000, 0), 2, kRate);
    writeFrames(syncTapes[0], burstTape(syncSeconds[0], 2500, 1), 2, kRate);
    writeFrames(syncTapes[1], burstTape(syncSeconds[1], 4000, 0), 2, kRate);

    const char* driver = std::getenv("SPOOLWAVE_BENCH_DRIVER");
    const DeckDriverOptions options{.args = {jack ? "--audio=jack" : "--audio=pulse"},
                                    .driver = driver != nullptr ? driver : ""};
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
        auto patched = std::make_unique<JackRecording>(passes * (2.5 * masterSeconds + 3.0) + 30.0);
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
    // Each deck is armed again as soon as it lets go, on its own.
    std::vector<std::thread> performers;
    for (DeckDriverProcess* deck : syncs)
        performers.emplace_back([deck, passes, masterSeconds] {
            for (int pass = 1; pass < passes; ++pass)
                if (!rearmed(*deck)) {
                    auto state = deck->state();
                    std::fprintf(stderr, "could not arm again after pass %d: %s, sync %s, slider %s, %s\n", pass,
                                 state["sync_button"].c_str(), state["sync"].c_str(), state["slider"].c_str(),
                                 state["status"].c_str());
                    return;
                }
            waitFor([&] { return deck->state()["sync"] == "0"; }, std::chrono::seconds(5 + 3 * static_cast<int>(masterSeconds)),
                    [] { std::this_thread::sleep_for(10ms); });
        });
    for (std::thread& performer : performers)
        performer.join();
    // The last starts may still lie a pass ahead.
    const std::size_t until = recording->frames() + static_cast<std::size_t>((masterSeconds + 1.5) * kRate);
    waitFor([&] { return recording->frames() >= until; }, std::chrono::seconds(10 + static_cast<int>(masterSeconds)));
    const std::vector<std::int16_t> heard = recording->stop();
    const std::string underruns = master.state()["underruns"] + ", " + first.state()["underruns"] + ", " +
                                  second.state()["underruns"];

    const std::vector<double> masterStarts = toneOnsets(heard, 0, 1000, kAmplitude);
    const std::vector<double> firstStarts = toneOnsets(heard, 1, 2500, kAmplitude);
    const std::vector<double> secondStarts = toneOnsets(heard, 0, 4000, kAmplitude);
    const auto farOff = [&](double start, const char* which) {
        const double ms = msNearest(masterStarts, start);
        if (std::abs(ms) > 1.0)
            std::printf("    the %s deck's start at %.3f s: %+.3f ms from the master's loop start\n", which,
                        start / kRate, ms);
        return ms;
    };
    for (double start : firstStarts)
        figures.toMaster.push_back(farOff(start, "shorter"));
    for (double start : secondStarts) {
        figures.toMaster.push_back(farOff(start, "longer"));
        // Both started on one loop start only when within half the master's pass.
        const double between = -msNearest(firstStarts, start);
        if (std::abs(between) < 500.0 * masterSeconds)
            figures.between.push_back(between);
    }
    std::printf("%s, master %.2f s (sync %.2f and %.2f s): %zu master loop starts heard, %zu + %zu sync starts, "
                "underruns %s",
                server.c_str(), masterSeconds, syncSeconds[0], syncSeconds[1], masterStarts.size(),
                firstStarts.size(), secondStarts.size(), underruns.c_str());
    if (jack) {
        figures.xruns = recording->xruns();
        std::printf(", %d cycles missed\n", figures.xruns);
        std::vector<double> syncStarts = firstStarts;
        syncStarts.insert(syncStarts.end(), secondStarts.begin(), secondStarts.end());
        judgeOnJack(static_cast<const JackRecording&>(*recording), masterStarts, syncStarts, master.wordFrames(),
                    figures);
    } else {
        std::printf("\n");
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::atoi(argv[1]) : 10;
    std::vector<double> lengths;
    for (int i = 2; i < argc; ++i)
        lengths.push_back(std::atof(argv[i]));
    if (lengths.empty())
        lengths = {0.5, 2.0, 8.0};

    std::printf("linked decks, %d passes per master length%s\n", passes,
                std::getenv("SPOOLWAVE_BENCH_DRIVER") != nullptr ? ", another build's decks" : "");
    TempDir dir;
    const bool withJack = useTestJackServer();
    const bool withPipeWire = std::system("command -v pipewire >/dev/null 2>&1") == 0;
    const char* pulseServer = std::getenv("PULSE_SERVER");
    const std::string ownPulse = pulseServer != nullptr ? pulseServer : "";
    struct Server {
        std::string name;
        bool jack;
        int quantum;  // PipeWire's, or 0: not PipeWire
    };
    std::vector<Server> servers = {{"PulseAudio", false, 0}};
    if (withJack)
        servers.push_back({"JACK", true, 0});
    if (withPipeWire)
        for (const int quantum : {256, 1024})
            servers.push_back({"pipewire-pulse at quantum " + std::to_string(quantum), false, quantum});
    for (const bool busy : {false, true}) {
        std::atomic<bool> done{false};
        std::thread load;
        if (busy)
            load = std::thread([&] {
                volatile double sink = 0;
                while (!done.load(std::memory_order_relaxed))
                    for (int i = 0; i < 100000; ++i)
                        sink = sink + std::sqrt(static_cast<double>(i));
            });
        std::printf("== other core %s\n", busy ? "busy" : "idle");
        for (double seconds : lengths)
            for (const Server& server : servers) {
                const bool jack = server.jack;
                std::optional<PrivatePipeWire> pipewire;
                if (server.quantum != 0) {
                    pipewire.emplace(server.quantum);
                    if (!pipewire->ready()) {
                        std::printf("%s: PipeWire did not come up\n", server.name.c_str());
                        continue;
                    }
                    setenv("PULSE_SERVER", pipewire->pulseEnv().at("PULSE_SERVER")->c_str(), 1);
                }
                const Figures figures = measure(seconds, passes, dir, jack, server.name);
                if (pipewire && pulseServer != nullptr)
                    setenv("PULSE_SERVER", ownPulse.c_str(), 1);
                else if (pipewire)
                    unsetenv("PULSE_SERVER");
                printOffsets("sync start - master loop start", figures.toMaster);
                printOffsets("sync deck - sync deck", figures.between);
                if (jack)
                    std::printf("  on the master's very frame: %d of %d sync starts; of the %d off it, %d on the "
                                "master's last word (it moved after it); %d cycles missed\n",
                                figures.onFrame, figures.onFrame + figures.offFrame, figures.offFrame,
                                figures.offWhereTheMasterMoved, figures.xruns);
            }
        done = true;
        if (load.joinable())
            load.join();
    }
    if (!withJack)
        std::printf("(no test JACK server: PulseAudio only)\n");
    return 0;
}
