// Music for the load benchmarks, made with sox (tones, sweeps and filtered
// noise under envelopes); nothing is fetched.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline bool runCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// A stereo piece of `seconds` at 44.1 kHz, 16-bit: a chord swelling slowly,
// square and sawtooth notes pulsing, noise in bursts, two sweeps crossing.
inline bool makeMusic(const std::filesystem::path& dir, int seconds, const std::string& out) {
    const std::string length = std::to_string(seconds);
    const std::string layers[] = {
        "synth " + length + " sine 110 sine 164.8 tremolo 0.25 50",
        "synth " + length + " square 220 sawtooth 330 vol 0.5 lowpass 2000 tremolo 2 80",
        "synth " + length + " pinknoise brownnoise vol 0.5 highpass 200 tremolo 4 90",
        "synth " + length + " sine 300-3000 sine 3000-300 tremolo 0.1 100",
    };
    std::string mix = "sox -q -m";
    std::vector<std::string> files;
    for (const std::string& layer : layers) {
        files.push_back((dir / ("layer" + std::to_string(files.size()) + ".wav")).string());
        if (!runCommand("sox -q -n -r 44100 -c 2 -b 16 " + files.back() + " " + layer))
            return false;
        mix += " " + files.back();
    }
    const bool made = runCommand(mix + " " + out + " gain -n -1");
    for (const std::string& file : files)
        std::filesystem::remove(file);
    return made;
}

// `times` copies of the music in `from`, one after another.
inline bool repeatMusic(const std::string& from, int times, const std::string& out) {
    std::string command = "sox -q";
    for (int i = 0; i < times; ++i)
        command += " " + from;
    return runCommand(command + " " + out);
}
