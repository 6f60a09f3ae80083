// How closely decks in a network session begin on the master's loop start, as
// heard on the sound server. A master loops a 2-bar tape (3.84 s, 125 BPM)
// beginning with a burst of 1 kHz, which among its peers follows the
// session's 120 BPM (its tape and theirs play at 0.96 of their speed); two decks in once mode, with no local link
// to it, begin 1-bar and 2-bar tapes with bursts of 2.5 and 4 kHz, and are
// armed again each time they have started. Every start is measured from the
// recording alone against the nearest bar of the master's loop that it may
// start on. Two layouts run side by side: all decks in one network namespace
// (one machine), and the master in a namespace of its own joined to the sync
// decks' by a veth pair (two machines). Nothing is sent outside them. The
// decks play through PulseAudio, and through JACK too when scripts/env.sh
// started a test JACK server (SPOOLWAVE_TEST_JACK).
//
// Usage: network_alignment [passes]   (default 10; needs root, a display and a sound server)

#include <algorithm>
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
#include "offset_figures.h"
#include "monitor_recording.h"
#include "net_namespace.h"
#include "tape_files.h"
#include "tone_onsets.h"
#include "wait.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr double kAmplitude = 0.5;
// The session's tempo stays the one it began with; every tape plays at it.
constexpr double kStretch = 125.0 / 120.0;
constexpr double kMasterSeconds = 3.84;
const double kSyncSeconds[] = {1.92, 3.84};

// ms from the nearest start the deck may take: the master's loop start, or a
// whole number of the deck's own passes after it within the loop.
double msFromNearestStart(const std::vector<double>& masterStarts, double ownSeconds, double frame) {
    double best = 1e9;
    for (double onset : masterStarts)
        for (double at = onset; at < onset + kMasterSeconds * kStretch * kRate - 1; at += ownSeconds * kStretch * kRate)
            if (std::abs(frame - at) < std::abs(best))
                best = frame - at;
    return 1000.0 * best / kRate;
}

bool rearmed(DeckDriverProcess& deck) {
    // Past its own 30 %, where arming is dropped (an arming made at 30 % is dropped at once, as with a local master).
    if (!waitFor([&] { auto st = deck.state(); return st["sync_button"] == "Sync" && st["slider"] != "30"; }, 60s,
                 [] { std::this_thread::sleep_for(10ms); })) {
        std::fprintf(stderr, "still armed: slider %s\n", deck.state()["slider"].c_str());
        return false;
    }
    // Armed, or already started when the session's bar was near.
    return deck.command("sync");
}

std::vector<double> measure(const NetNamespace& masterNet, const NetNamespace& syncNet, bool jack, int passes,
                            const TempDir& dir) {
    std::vector<double> figures;
    const std::string masterTape = dir.path("master.wav");
    const std::string syncTapes[] = {dir.path("sync1.wav"), dir.path("sync2.wav")};
    writeFrames(masterTape, burstTape(kMasterSeconds, 1000, 0), 2, kRate);
    writeFrames(syncTapes[0], burstTape(kSyncSeconds[0], 2500, 1), 2, kRate);
    writeFrames(syncTapes[1], burstTape(kSyncSeconds[1], 4000, 0), 2, kRate);

    // Each side's local link apart, as on two machines.
    const TempDir masterRuntimeDir, syncRuntimeDir;
    const std::string& masterRuntime = masterRuntimeDir.root();
    const std::string& syncRuntime = syncRuntimeDir.root();
    const auto options = [jack](const NetNamespace& ns, const std::string& runtime) {
        return DeckDriverOptions{.env = {{"XDG_RUNTIME_DIR", runtime}},
                                 .args = {"--network-sync", jack ? "--audio=jack" : "--audio=pulse"},
                                 .wrapper = ns.exec()};
    };
    {
        DeckDriverProcess master(options(masterNet, masterRuntime));
        DeckDriverProcess first(options(syncNet, syncRuntime));
        DeckDriverProcess second(options(syncNet, syncRuntime));
        DeckDriverProcess* syncs[] = {&first, &second};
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
        for (DeckDriverProcess* deck : {&master, &first, &second})
            if (!waitFor([&] { return deck->state()["network_text"].rfind("Link:_2_peers", 0) == 0; }, 30s)) {
                std::fprintf(stderr, "the decks did not meet in the session\n");
                return figures;
            }
        std::unique_ptr<HeardRecording> recording;
        if (jack)
            recording = std::make_unique<JackRecording>(passes * 15.0 + 60.0);
        else
            recording = std::make_unique<MonitorRecording>();
        if (!recording->ok()) {
            std::fprintf(stderr, "no recording\n");
            return figures;
        }
        master.command("play");
        for (DeckDriverProcess* deck : syncs)
            if (!waitFor([&] { return master.state()["network_follows"] == "1"; }, 10s) ||
                deck->state()["network_text"] != "Link:_2_peers,_120.0_BPM") {
                std::fprintf(stderr, "the master did not join the session's tempo\n");
                return figures;
            }
        first.command("sync");
        second.command("sync");
        for (int pass = 0; pass < passes; ++pass) {
            for (DeckDriverProcess* deck : syncs)
                if (!waitFor([&] { return deck->state()["sync"] == "0"; }, 20s, [] { std::this_thread::sleep_for(10ms); })) {
                    std::fprintf(stderr, "no start in pass %d\n", pass + 1);
                    passes = pass;
                }
            if (pass + 1 < passes && (!rearmed(first) || !rearmed(second))) {
                std::fprintf(stderr, "could not arm again after pass %d\n", pass + 1);
                break;
            }
        }
        // The last starts may still lie a loop ahead.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(1000 * kMasterSeconds) + 1500));
        const std::vector<std::int16_t> heard = recording->stop();
        std::printf("  master told the session of its loop %s times (none expected)", master.state()["network_leads"].c_str());
        if (jack)
            std::printf("; the server missed %d cycles", recording->xruns());
        std::printf("\n");

        // Every burst is heard at the tapes' rate in the session, its pitch too.
        const std::vector<double> masterStarts = toneOnsets(heard, 0, 1000 / kStretch, kAmplitude);
        const std::vector<double> firstStarts = toneOnsets(heard, 1, 2500 / kStretch, kAmplitude);
        const std::vector<double> secondStarts = toneOnsets(heard, 0, 4000 / kStretch, kAmplitude);
        for (double start : firstStarts)
            figures.push_back(msFromNearestStart(masterStarts, kSyncSeconds[0], start));
        for (double start : secondStarts)
            figures.push_back(msFromNearestStart(masterStarts, kSyncSeconds[1], start));
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::atoi(argv[1]) : 10;
    // The decks get runtime directories of their own: they find the sound server by its path.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && std::getenv("PULSE_SERVER") == nullptr)
        setenv("PULSE_SERVER", ("unix:" + std::string(runtime) + "/pulse/native").c_str(), 1);
    std::printf("decks in a network session, %d passes per layout\n", passes);
    TempDir dir;
    const bool withJack = useTestJackServer();
    for (const bool jack : {false, true}) {
        if (jack && !withJack)
            break;
        const char* server = jack ? "JACK" : "PulseAudio";
        NetNamespace one;
        if (!one.ok()) {
            std::fprintf(stderr, "%s\n", one.error().c_str());
            return 1;
        }
        std::printf("%s, one namespace (one machine):\n", server);
        printOffsets("sync start - master bar", measure(one, one, jack, passes, dir));

        NetNamespace masterNet, syncNet;
        if (!masterNet.ok() || !syncNet.ok() || !masterNet.joinTo(syncNet, 2)) {
            std::fprintf(stderr, "%s%s\n", masterNet.error().c_str(), syncNet.error().c_str());
            return 1;
        }
        std::printf("%s, two namespaces over a veth pair (two machines):\n", server);
        printOffsets("sync start - master bar", measure(masterNet, syncNet, jack, passes, dir));
    }
    if (!withJack)
        std::printf("(no test JACK server: PulseAudio only)\n");
    return 0;
}
