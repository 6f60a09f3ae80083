// Load time of a 5-minute stereo tape in each format, next to ffmpeg decoding
// the same file single-threaded in the same run; and the memory each loaded
// tape holds (resident, while it is held) next to its 16-bit PCM size.
//
// Usage: tape_load [seconds]   (default 300)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tape_loader.h"

using spoolwave::audio::loadTape;

namespace {

double secondsOf(const auto& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Resident memory of this process, bytes.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "spoolwave-bench-load";
    std::filesystem::create_directories(dir);
    const std::string source = (dir / "source.wav").string();
    std::printf("making a %d s stereo 44.1 kHz tape (pink noise under a tremolo) in %s\n", seconds, dir.c_str());
    if (!run("sox -q -n -r 44100 -c 2 -b 16 " + source + " synth " + std::to_string(seconds) +
             " pinknoise tremolo 3 40 vol 0.5"))
        return 1;

    struct Format {
        const char* name;
        std::string file;
        std::string make;
    };
    const Format formats[] = {
        {"WAV 16-bit", source, ""},
        {"WAV 48 kHz", (dir / "t48.wav").string(), "sox -q {in} -r 48000 {out}"},
        {"FLAC", (dir / "t.flac").string(), "flac -s -f -o {out} {in}"},
        {"MP3 128k", (dir / "t.mp3").string(), "lame --quiet {in} {out}"},
        {"Ogg Vorbis q3", (dir / "t.ogg").string(), "oggenc -Q -o {out} {in}"},
    };

    std::printf("%-14s %10s %10s %7s %12s %12s %7s\n", "format", "load ms", "ffmpeg ms", "ratio", "held bytes",
                "PCM bytes", "held/PCM");
    for (const Format& format : formats) {
        if (!format.make.empty()) {
            std::string command = format.make;
            command.replace(command.find("{in}"), 4, source);
            command.replace(command.find("{out}"), 5, format.file);
            if (!run(command))
                return 1;
        }
        double load = 1e9;
        double ffmpeg = 1e9;
        std::size_t held = 0;
        std::size_t pcm = 0;
        for (int round = 0; round < 3; ++round) {
            const std::size_t before = residentBytes();
            std::unique_ptr<spoolwave::audio::Tape> tape;
            load = std::min(load, secondsOf([&] { tape = loadTape(format.file.c_str(), 44100); }));
            if (tape == nullptr)
                return 1;
            held = residentBytes() - before;
            pcm = static_cast<std::size_t>(tape->bytes());
            tape.reset();
            ffmpeg = std::min(ffmpeg, secondsOf([&] {
                                  run("ffmpeg -nostdin -v error -threads 1 -i " + format.file + " -f null -");
                              }));
        }
        std::printf("%-14s %10.0f %10.0f %7.2f %12zu %12zu %7.3f\n", format.name, load * 1000, ffmpeg * 1000,
                    load / ffmpeg, held, pcm, static_cast<double>(held) / static_cast<double>(pcm));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
