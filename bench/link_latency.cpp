// Delay from a master deck's 99 % crossing to a sync deck's first audible
// sample, as heard on the sound server. Two real decks (test driver processes)
// play into the same sink while its monitor is recorded: the master's tape is
// silent but for a left-channel tone that begins exactly at 99 % of its length,
// the sync deck's tape is a right-channel tone from its first sample. Each
// right-channel onset minus the left-channel onset before it is one delay.
//
// Usage: link_latency [passes]   (default 10; needs a display and a sound server)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "deck_driver_process.h"
#include "monitor_recording.h"
#include "tape_files.h"
#include "wait.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr double kMasterSeconds = 4.0;  // 40 ms at 99 %: a few heartbeat ticks
// One pass, then silence until the next signal. Long enough that each 1 %
// lasts more than a 10 ms heartbeat tick, so the deck sees its slider at 30
// and drops the link (a shorter tape can step over 30 and stay linked).
constexpr double kSyncSeconds = 2.0;
constexpr double kThreshold = 0.05;   // of full scale; the tones peak at 0.5

// A stereo tape with a 1 kHz tone on one channel over [from, length) seconds.
std::vector<float> toneOnOneChannel(double seconds, double from, int channel) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    const auto first = static_cast<std::size_t>(from * kRate);
    std::vector<float> samples(frames * 2, 0.0f);
    for (std::size_t f = first; f < frames; ++f)
        samples[f * 2 + channel] =
            static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(f - first) / kRate));
    return samples;
}

// Frames at which a channel turns audible after at least 100 ms of silence.
std::vector<std::size_t> onsets(const std::vector<std::int16_t>& stereo, int channel) {
    std::vector<std::size_t> found;
    const std::size_t quietNeeded = kRate / 10;
    std::size_t quiet = quietNeeded;
    for (std::size_t f = 0; f < stereo.size() / 2; ++f) {
        const bool loud = std::abs(stereo[f * 2 + channel] / 32768.0) > kThreshold;
        if (loud && quiet >= quietNeeded)
            found.push_back(f);
        quiet = loud ? 0 : quiet + 1;
    }
    return found;
}

bool stateIs(DeckDriverProcess& deck, const char* key, const char* value) { return deck.state()[key] == value; }

}  // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::atoi(argv[1]) : 10;
    TempDir dir;
    const std::string masterTape = dir.path("master.wav");
    const std::string syncTape = dir.path("sync.wav");
    if (!writeFrames(masterTape, toneOnOneChannel(kMasterSeconds, 0.99 * kMasterSeconds, 0), 2, kRate) ||
        !writeFrames(syncTape, toneOnOneChannel(kSyncSeconds, 0.0, 1), 2, kRate)) {
        std::fprintf(stderr, "could not write the tapes\n");
        return 1;
    }

    DeckDriverProcess master, synced;
    if (!master.ready() || !synced.ready()) {
        std::fprintf(stderr, "the decks did not come up\n");
        return 1;
    }
    master.command("load " + masterTape);
    synced.command("toggle");  // once mode: one pass per signal
    synced.command("load " + syncTape);
    master.command("master");
    MonitorRecording recording;
    if (!recording.ok() || !stateIs(master, "server", "1")) {
        std::fprintf(stderr, "no recording or no master\n");
        return 1;
    }
    master.command("play");

    int signalled = 0;
    for (int i = 0; i < passes; ++i) {
        synced.command("sync");
        const std::size_t from = synced.lineCount();
        if (!synced.waitForLine("signal-in", 10s, from)) {
            const auto m = master.state();
            const auto s = synced.state();
            std::fprintf(stderr, "no signal: master slider %s links %s status %s; sync deck %s\n",
                         m.count("slider") ? m.at("slider").c_str() : "?", m.count("links") ? m.at("links").c_str() : "?",
                         m.count("status") ? m.at("status").c_str() : "?",
                         s.count("sync_button") ? s.at("sync_button").c_str() : "?");
            break;
        }
        ++signalled;
        // The link drops at the sync deck's own 30 %; arm again once the
        // slider has left 30, or the next tick would drop the new link at once.
        // (Sync on a deck still linked would cancel its link instead.)
        if (!waitFor([&] { return stateIs(synced, "sync_button", "Sync"); }, 5s,
                     [] { std::this_thread::sleep_for(20ms); }) ||
            !waitFor([&] { return std::stoi(synced.state()["slider"]) > 35; }, 5s,
                     [] { std::this_thread::sleep_for(20ms); })) {
            std::fprintf(stderr, "the sync deck did not drop its link at 30 %%\n");
            break;
        }
    }
    std::this_thread::sleep_for(1s);
    const std::vector<std::int16_t> heard = recording.stop();

    const std::vector<std::size_t> masterAt99 = onsets(heard, 0);
    const std::vector<std::size_t> syncStarts = onsets(heard, 1);
    std::vector<double> delaysMs;
    for (std::size_t start : syncStarts) {
        const auto before = std::upper_bound(masterAt99.begin(), masterAt99.end(), start);
        if (before == masterAt99.begin())
            continue;
        const double ms = 1000.0 * static_cast<double>(start - *(before - 1)) / kRate;
        if (ms < 500.0)
            delaysMs.push_back(ms);
    }
    std::printf("passes signalled: %d of %d; delays measured: %zu\n", signalled, passes, delaysMs.size());
    if (delaysMs.empty())
        return 1;
    for (double ms : delaysMs)
        std::printf("  %.2f ms\n", ms);
    std::sort(delaysMs.begin(), delaysMs.end());
    std::printf("99 %% crossing -> first audible sample of the sync deck: min %.2f ms, median %.2f ms, max %.2f ms\n",
                delaysMs.front(), delaysMs[delaysMs.size() / 2], delaysMs.back());
    return 0;
}
