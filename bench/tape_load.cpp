// How long a performer waits for a tape, next to ffmpeg decoding the same file
// single-threaded (-threads 1) in the same run: wall and CPU time of the load
// against ffmpeg's own figures for its decode alone (-benchmark, which leaves
// out its start-up and probing); a tape at another rate than the file's is
// compared with ffmpeg resampling the same way (soxr, its default precision
// being the loader's high quality) to the output rate. Each figure is the
// median of interleaved rounds, first with the other core idle, then with a
// process keeping it busy. Memory: the most the process held during the load
// and what it holds afterwards, against the tape's 16-bit PCM size.
//
// The tape's memory: a virtual machine whose host backs guest memory lazily,
// and takes back what the guest freed a few seconds ago, charges ~2 ms per MB
// to touch it again (this one does; a machine without such a host charges
// ~0.1). So right before each load, fresh memory of the tape's size is mapped
// as the loader maps it, touched once and released: the load then draws on
// memory the host already backs, and what that touch cost is printed beside it.
//
// The music is made here with sox (bench_music.h) and encoded into each
// format; nothing is fetched. A longer tape repeats the shortest one's music
// when its length is a multiple of it. Both lengths of a format are loaded in
// each round.
//
// Usage: tape_load [--rate HZ] [--rounds N] [seconds ...]   (default: 300 1200)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_music.h"
#include "tape_loader.h"
#include "tape_memory.h"

using spoolwave::audio::allocateTapeMemory;
using spoolwave::audio::loadTape;
using spoolwave::audio::releaseTapeMemory;

namespace {

std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A field of /proc/self/status, bytes.
std::size_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtoull(line.c_str() + std::strlen(field) + 1, nullptr, 10) * 1024;
    return 0;
}

// From here on, the peak resident size counts from what is resident now.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

struct Figures {
    double wall = 0;
    double cpu = 0;
};

struct LoadFigures : Figures {
    double peak = 0; // bytes above what was held before
    double held = 0;
    double pcm = 0;
};

bool loadOnce(const std::string& path, int rate, LoadFigures& out) {
    const bool peakKnown = resetPeak();
    const std::size_t before = statusBytes("VmRSS:");
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto tape = loadTape(path.c_str(), rate);
    out.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.cpu = cpuSeconds() - cpu;
    if (tape == nullptr)
        return false;
    out.peak = peakKnown ? static_cast<double>(statusBytes("VmHWM:") - before) : 0.0;
    out.held = static_cast<double>(statusBytes("VmRSS:")) - static_cast<double>(before);
    out.pcm = static_cast<double>(tape->bytes());
    return true;
}

// ffmpeg's own account of its decode (and resample) to 16-bit.
bool ffmpegOnce(const std::string& path, int fileRate, int rate, Figures& out) {
    const std::string resample =
        fileRate == rate ? "" : " -af aresample=" + std::to_string(rate) + ":resampler=soxr";
    const std::string command = "ffmpeg -nostdin -hide_banner -nostats -benchmark -threads 1 -i " + path +
                                resample + " -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char line[512];
    bool found = false;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        double user = 0;
        double system = 0;
        double real = 0;
        if (std::sscanf(line, "bench: utime=%lfs stime=%lfs rtime=%lfs", &user, &system, &real) == 3) {
            out = {real, user + system};
            found = true;
        }
    }
    return pclose(pipe) == 0 && found;
}

// Fresh memory of `bytes`, touched page by page when made; the time that took.
class FreshMemory {
public:
    explicit FreshMemory(std::size_t bytes) : bytes_(bytes) {
        const auto start = std::chrono::steady_clock::now();
        memory_ = static_cast<char*>(allocateTapeMemory(bytes_));
        for (std::size_t at = 0; at < bytes_; at += 4096)
            memory_[at] = 1;
        seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ~FreshMemory() { releaseTapeMemory(memory_, bytes_); }
    FreshMemory(const FreshMemory&) = delete;
    FreshMemory& operator=(const FreshMemory&) = delete;
    double seconds() const { return seconds_; }

private:
    std::size_t bytes_;
    char* memory_;
    double seconds_ = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Another process spinning for as long as it lives.
class BusyCore {
public:
    BusyCore() {
        pid_ = fork();
        if (pid_ != 0)
            return;
        volatile unsigned spin = 0;
        for (;;)
            spin = spin + 1;
    }
    ~BusyCore() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    pid_t pid_;
};

struct Format {
    const char* name;
    const char* extension;
    const char* make; // {in} and {out} are replaced; empty: the source itself
    int rate;         // the file's
};

const Format kFormats[] = {
    {"WAV 16-bit", "wav", "", 44100},
    {"WAV 48 kHz", "48k.wav", "sox -q {in} -r 48000 {out}", 48000},
    {"FLAC", "flac", "flac -s -f -o {out} {in}", 44100},
    {"MP3 V2", "mp3", "lame --quiet -V2 {in} {out}", 44100},
    {"Ogg Vorbis q3", "ogg", "oggenc -Q -o {out} {in}", 44100},
    {"Opus 128k", "opus", "opusenc --quiet --bitrate 128 {in} {out}", 48000},
};

struct Row {
    LoadFigures load;
    Figures ffmpeg;
    double freshMemory = 0; // seconds
};

// One tape's figures over the rounds, each a median when done.
struct Samples {
    std::vector<double> wall, cpu, peak, held, ffWall, ffCpu, fresh;
    double pcm = 0;

    Row medians() const {
        Row row;
        row.load.wall = median(wall);
        row.load.cpu = median(cpu);
        row.load.peak = median(peak);
        row.load.held = median(held);
        row.load.pcm = pcm;
        row.ffmpeg = {median(ffWall), median(ffCpu)};
        row.freshMemory = median(fresh);
        return row;
    }
};

void measureOnce(const std::string& path, const Format& format, int rate, std::size_t pcmBytes, Samples& into) {
    LoadFigures load;
    Figures ffmpeg;
    into.fresh.push_back(FreshMemory(pcmBytes).seconds());
    if (!loadOnce(path, rate, load) || !ffmpegOnce(path, format.rate, rate, ffmpeg)) {
        std::fprintf(stderr, "%s: failed to load or decode %s\n", format.name, path.c_str());
        std::exit(1);
    }
    into.wall.push_back(load.wall);
    into.cpu.push_back(load.cpu);
    into.peak.push_back(load.peak);
    into.held.push_back(load.held);
    into.ffWall.push_back(ffmpeg.wall);
    into.ffCpu.push_back(ffmpeg.cpu);
    into.pcm = load.pcm;
}

} // namespace

int main(int argc, char** argv) {
    int rate = 44100;
    int rounds = 5;
    std::vector<int> lengths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc)
            rate = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            lengths.push_back(std::atoi(argv[i]));
    }
    if (lengths.empty())
        lengths = {300, 1200};

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spoolwave-bench-load";
    std::filesystem::create_directories(dir);
    std::printf("tapes at %d Hz; medians of %d interleaved rounds; ffmpeg figures are its -benchmark "
                "decode%s alone, -threads 1\n",
                rate, rounds, " (and soxr resample where rates differ)");

    // A longer tape is the shortest one's music over again where it can be,
    // so that growth with length compares the same music, second for second.
    std::sort(lengths.begin(), lengths.end());
    const int shortest = lengths.front();
    const std::string shortestSource = (dir / ("music-" + std::to_string(shortest) + ".wav")).string();

    // [format][busy][length] -> row
    std::map<std::string, std::map<bool, std::map<int, Row>>> rows;
    std::map<int, std::vector<std::string>> files; // [length] -> one per format
    for (const int seconds : lengths) {
        const std::string source = (dir / ("music-" + std::to_string(seconds) + ".wav")).string();
        std::printf("making %d s of music and encoding it in %s\n", seconds, dir.c_str());
        std::fflush(stdout);
        if (!(seconds != shortest && seconds % shortest == 0 ? repeatMusic(shortestSource, seconds / shortest, source)
                                                              : makeMusic(dir, seconds, source)))
            return 1;
        for (const Format& format : kFormats) {
            std::string file = source;
            if (*format.make != '\0') {
                file = (dir / (std::to_string(seconds) + "." + format.extension)).string();
                if (!runCommand(replaced(replaced(format.make, "{in}", source), "{out}", file)))
                    return 1;
            }
            files[seconds].push_back(file);
        }
    }

    // Every length of a format in each round, so that growth compares loads
    // made seconds apart, whatever the machine does meanwhile.
    for (const bool busy : {false, true}) {
        std::optional<BusyCore> spinner;
        if (busy)
            spinner.emplace();
        for (std::size_t f = 0; f < std::size(kFormats); ++f) {
            std::map<int, Samples> samples;
            for (int round = 0; round < rounds; ++round)
                for (const int seconds : lengths) {
                    const std::size_t pcmBytes = static_cast<std::size_t>(seconds) * static_cast<std::size_t>(rate) * 4;
                    measureOnce(files[seconds][f], kFormats[f], rate, pcmBytes, samples[seconds]);
                }
            for (const int seconds : lengths)
                rows[kFormats[f].name][busy][seconds] = samples[seconds].medians();
        }
    }

    for (const int seconds : lengths)
        for (const bool busy : {false, true}) {
            std::printf("\n%d s tape, other core %s\n", seconds, busy ? "busy" : "idle");
            std::printf("%-14s %8s %8s %8s %8s %7s %7s %9s %9s %9s\n", "format", "load ms", "cpu ms", "ffmpeg",
                        "ff cpu", "wall x", "cpu x", "peak/PCM", "held/PCM", "memory ms");
            for (const Format& format : kFormats) {
                const Row& row = rows[format.name][busy][seconds];
                std::printf("%-14s %8.0f %8.0f %8.0f %8.0f %7.2f %7.2f %9.3f %9.3f %9.0f\n", format.name,
                            row.load.wall * 1e3, row.load.cpu * 1e3, row.ffmpeg.wall * 1e3, row.ffmpeg.cpu * 1e3,
                            row.load.wall / row.ffmpeg.wall, row.load.cpu / row.ffmpeg.cpu,
                            row.load.peak / row.load.pcm, row.load.held / row.load.pcm, row.freshMemory * 1e3);
            }
        }
    if (lengths.size() > 1) {
        const int longest = lengths.back();
        std::printf("\ngrowth from %d s to %d s (%.1f x the length), wall time\n", shortest, longest,
                    static_cast<double>(longest) / shortest);
        std::printf("(memory: touching the tape's fresh memory; with mem: the load with that added)\n");
        std::printf("%-14s %10s %10s %10s %10s %10s %10s %10s %10s\n", "format", "load idle", "ffmpeg", "memory",
                    "with mem", "load busy", "ffmpeg", "memory", "with mem");
        for (const Format& format : kFormats) {
            auto& byMode = rows[format.name];
            std::printf("%-14s", format.name);
            for (const bool busy : {false, true}) {
                const Row& a = byMode[busy][shortest];
                const Row& b = byMode[busy][longest];
                std::printf(" %10.2f %10.2f %10.2f %10.2f", b.load.wall / a.load.wall, b.ffmpeg.wall / a.ffmpeg.wall,
                            b.freshMemory / a.freshMemory,
                            (b.load.wall + b.freshMemory) / (a.load.wall + a.freshMemory));
            }
            std::printf("\n");
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
