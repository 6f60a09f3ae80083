// What one deck costs its sound server: the server's CPU time while no deck
// runs, while a deck is idle (no tape), paused (a tape stopped) and playing,
// on PulseAudio and on JACK (a private server on the dummy driver, 128 frames
// a period). The states take turns over several rounds, so the machine's
// other load falls on each alike. CPU time is the server's threads' time on a
// processor (/proc/PID/task/*/schedstat), as a share of one core.
//
// Usage: server_cpu [seconds per state [rounds [pulse-only driver]]]
//   (default 10 2; a driver path measures PulseAudio with another build's test
//   driver, for a before/after.) Needs a display and a PulseAudio server.
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "deck_driver_process.h"
#include "private_jack_server.h"
#include "tape_files.h"

namespace {

// Nanoseconds the process's threads have spent on a processor.
std::int64_t cpuNs(pid_t pid) {
    std::int64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr)
        return 0;
    while (const dirent* entry = readdir(dir)) {
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        std::int64_t ns = 0;
        if (stat >> ns)
            total += ns;
    }
    closedir(dir);
    return total;
}

// Share of one core the server spent over `seconds`, in percent.
double serverPercent(pid_t server, int seconds) {
    const std::int64_t before = cpuNs(server);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(cpuNs(server) - before) / 1e9 / elapsed * 100.0;
}

using Sums = std::map<std::string, double>;

void round(pid_t server, const std::vector<std::string>& args, const std::string& driver, const std::string& tape,
           int seconds, Sums& sums) {
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
    sums["no deck"] += serverPercent(server, seconds);
    DeckDriverProcess deck({.args = args, .driver = driver});
    if (!deck.ready()) {
        std::fprintf(stderr, "the deck did not come up\n");
        std::exit(1);
    }
    settle();
    sums["idle (no tape)"] += serverPercent(server, seconds);
    deck.command("load " + tape);
    deck.command("play");
    settle();
    sums["playing"] += serverPercent(server, seconds);
    deck.command("stop");
    settle();
    sums["paused"] += serverPercent(server, seconds);
}

void report(const char* output, const Sums& sums, int rounds) {
    const double none = sums.at("no deck") / rounds;
    std::printf("%s\n", output);
    for (const char* state : {"no deck", "idle (no tape)", "paused", "playing"}) {
        const double percent = sums.at(state) / rounds;
        std::printf("  %-16s %6.2f %% of a core", state, percent);
        if (std::string(state) != "no deck")
            std::printf("   (deck's share %+6.2f %%)", percent - none);
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    const std::string otherDriver = argc > 3 ? argv[3] : "";
    TempDir dir;
    const std::string tape = dir.path("tone.wav");
    if (!writeTone(tape, {.seconds = 5.0})) {
        std::fprintf(stderr, "could not write the tape\n");
        return 1;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::ifstream pidFile(std::string(runtime != nullptr ? runtime : "") + "/pulse/pid");
    pid_t pulse = 0;
    if (!(pidFile >> pulse)) {
        std::fprintf(stderr, "no PulseAudio server of scripts/env.sh\n");
        return 1;
    }

    std::printf("sound server CPU, %d s per state, %d rounds\n", seconds, rounds);
    Sums sums;
    for (int i = 0; i < rounds; ++i)
        round(pulse, {"--audio=pulse"}, otherDriver, tape, seconds, sums);
    report(otherDriver.empty() ? "PulseAudio" : "PulseAudio (other build)", sums, rounds);
    if (!otherDriver.empty())
        return 0;

    PrivateJackServer server(44100, 128, dir.path("jackd.log"));
    if (!server.ready()) {
        std::fprintf(stderr, "the JACK server did not start\n");
        return 1;
    }
    sums.clear();
    for (int i = 0; i < rounds; ++i)
        round(server.pid(), {"--audio=jack"}, "", tape, seconds, sums);
    report("JACK (dummy driver, 128 frames)", sums, rounds);
    return 0;
}
