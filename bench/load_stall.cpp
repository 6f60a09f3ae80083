// How long the deck's window stops answering while a tape loads, measured
// from outside the deck's code in two ways: a test-driver deck answers "ping"
// on its window's thread, and this program keeps one ping in flight from the
// moment it asks for a load until the load is done, timing each answer (the
// slowest is the window's longest stall plus a round trip through pipes and
// two more processes' threads); and the driver's 1 ms timer, on the window's
// thread, reports the longest gap between two of its turns (its event loop's
// lag, the timer's own millisecond included). The floor is both with no load.
//
// Side by side in each round, for each tape: the deck's own load (decoded on a
// thread of its own) and its peer, the same file decoded on the window's
// thread as loads once were (the driver's load-blocking); and a load of the
// long tape called off a quarter of the way in by a load of the short one.
// The tapes: 5 and 20 minutes of music (bench_music.h), as FLAC and as 16-bit WAV.
//
// Usage: load_stall [--rounds N] [short-seconds long-seconds]   (default: 3; 300 1200)
// Needs a display and a sound server: a deck loads nothing without one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_music.h"
#include "deck_driver_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Pinged {
    double longestMs = 0; // the slowest answer
    double tookMs = 0;    // from the first ping until the line came
    double lagMs = 0;     // the driver's timer's longest gap meanwhile
    int pings = 0;
};

// The driver timer's longest gap since it was last asked.
double lag(DeckDriverProcess& deck) {
    if (!deck.command("lag", 60s)) {
        std::fprintf(stderr, "the deck stopped answering\n");
        std::exit(1);
    }
    return std::atof(deck.linesStartingWith("lag ").back().c_str() + 4);
}

// Pings, one at a time a millisecond apart, until the deck has printed `line`
// (at or after line index `from`), or for `atMost`; the timer's gap is the
// longest since it was last asked.
Pinged pingUntil(DeckDriverProcess& deck, const std::string& line, std::size_t from,
                 std::chrono::milliseconds atMost = 120s) {
    Pinged pinged;
    const auto start = Clock::now();
    while (!deck.hasLine(line, from) && Clock::now() - start < atMost) {
        const auto sent = Clock::now();
        if (!deck.command("ping", 60s)) {
            std::fprintf(stderr, "the deck stopped answering\n");
            std::exit(1);
        }
        pinged.longestMs = std::max(pinged.longestMs, msSince(sent));
        ++pinged.pings;
        std::this_thread::sleep_for(1ms);
    }
    pinged.tookMs = msSince(start);
    pinged.lagMs = lag(deck);
    return pinged;
}

Pinged loadWhilePinging(DeckDriverProcess& deck, const std::string& command, const std::string& path) {
    lag(deck);
    const std::size_t from = deck.lineCount();
    deck.send(command + " " + path);
    return pingUntil(deck, "ok " + command, from);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double most(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

struct Tape {
    std::string name; // e.g. "300 s FLAC"
    std::string path;
};

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::vector<int> lengths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            lengths.push_back(std::atoi(argv[i]));
    }
    if (lengths.size() != 2)
        lengths = {300, 1200};
    std::sort(lengths.begin(), lengths.end());

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spoolwave-bench-stall";
    std::filesystem::create_directories(dir);
    std::map<int, std::vector<Tape>> tapes; // [seconds] -> one per format
    for (const int seconds : lengths) {
        const std::string wav = (dir / (std::to_string(seconds) + ".wav")).string();
        const std::string flac = (dir / (std::to_string(seconds) + ".flac")).string();
        std::printf("making %d s of music in %s\n", seconds, dir.c_str());
        std::fflush(stdout);
        const bool made = seconds == lengths[1] && lengths[1] % lengths[0] == 0
                              ? repeatMusic(tapes[lengths[0]][0].path, lengths[1] / lengths[0], wav)
                              : makeMusic(dir, seconds, wav);
        if (!made || !runCommand("flac -s -f -o " + flac + " " + wav))
            return 1;
        tapes[seconds] = {{std::to_string(seconds) + " s WAV", wav}, {std::to_string(seconds) + " s FLAC", flac}};
    }

    DeckDriverProcess deck({.args = {"--watch-lag"}});
    if (!deck.ready()) {
        std::fprintf(stderr, "no deck\n");
        return 1;
    }
    // [tape name][mode] -> figures of each round
    std::map<std::string, std::map<std::string, std::vector<double>>> stalls, lags, took;
    std::vector<double> floor, floorLag;
    for (int round = 0; round < rounds; ++round) {
        lag(deck);
        const Pinged idle = pingUntil(deck, "never", deck.lineCount(), 1s);
        floor.push_back(idle.longestMs);
        floorLag.push_back(idle.lagMs);
        for (const int seconds : lengths)
            for (const Tape& tape : tapes[seconds])
                for (const char* mode : {"load", "load-blocking"}) {
                    const Pinged pinged = loadWhilePinging(deck, mode, tape.path);
                    stalls[tape.name][mode].push_back(pinged.longestMs);
                    lags[tape.name][mode].push_back(pinged.lagMs);
                    took[tape.name][mode].push_back(pinged.tookMs);
                }
        for (std::size_t f = 0; f < tapes[lengths[0]].size(); ++f) {
            const Tape& longTape = tapes[lengths[1]][f];
            const Tape& shortTape = tapes[lengths[0]][f];
            const auto quarter = std::chrono::milliseconds(
                static_cast<long>(took[longTape.name]["load"].back() / 4));
            lag(deck);
            const std::size_t from = deck.lineCount();
            deck.send("load " + longTape.path);
            const Pinged before = pingUntil(deck, "ok load", from, quarter);
            deck.send("load " + shortTape.path);
            const Pinged after = pingUntil(deck, "ok load", from);
            stalls[longTape.name]["called off"].push_back(std::max(before.longestMs, after.longestMs));
            lags[longTape.name]["called off"].push_back(std::max(before.lagMs, after.lagMs));
            took[longTape.name]["called off"].push_back(before.tookMs + after.tookMs);
        }
    }

    std::printf("\nwhile a tape loads, ms (median and most of %d rounds): the slowest answer to a ping, and\n"
                "the longest gap of the driver's 1 ms timer; floor, with no load: ping %.2f / %.2f, timer %.2f / %.2f\n",
                rounds, median(floor), most(floor), median(floorLag), most(floorLag));
    std::printf("%-14s %-26s %10s %10s %10s %10s %12s\n", "tape", "load", "ping", "most", "timer", "most",
                "load took");
    for (const int seconds : lengths)
        for (const Tape& tape : tapes[seconds])
            for (const char* mode : {"load", "load-blocking", "called off"}) {
                if (stalls[tape.name][mode].empty())
                    continue;
                const char* label = std::strcmp(mode, "load") == 0          ? "off the window's thread"
                                    : std::strcmp(mode, "load-blocking") == 0 ? "on the window's thread"
                                                                               : "called off by a short one";
                std::printf("%-14s %-26s %10.2f %10.2f %10.2f %10.2f %10.0f ms\n", tape.name.c_str(), label,
                            median(stalls[tape.name][mode]), most(stalls[tape.name][mode]),
                            median(lags[tape.name][mode]), most(lags[tape.name][mode]), median(took[tape.name][mode]));
            }
    std::filesystem::remove_all(dir);
    return 0;
}
