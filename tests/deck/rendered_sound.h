// What the deck sounds like, rendered on the offline output: the test asks for
// frames and gets exactly what a sound server would have been handed, and the
// heard position moves only as far as the test has rendered.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "deck_test.h"
#include "engine.h"
#include "offline_output.h"
#include "tape_files.h"

inline constexpr std::size_t kRate = 44100;
inline constexpr QWORD kBytesPerSecond = kRate * 4;

inline std::size_t framesOf(std::chrono::milliseconds span) {
    return static_cast<std::size_t>(span.count()) * kRate / 1000;
}

// Frames over which the deck fades a pause, a restart or a seek.
inline std::size_t rampFrames() {
    return static_cast<std::size_t>(spoolwave::audio::engine()->mixer().rampFrames());
}

// Interleaved stereo, as rendered.
struct Rendered {
    std::vector<float> samples;

    std::size_t frames() const { return samples.size() / 2; }
    float at(std::size_t frame, int side) const { return samples[2 * frame + static_cast<std::size_t>(side)]; }
    // RMS of one side over [first, first + count).
    double rms(int side, std::size_t first = 0, std::size_t count = SIZE_MAX) const {
        const std::size_t end = std::min(frames(), count == SIZE_MAX ? frames() : first + count);
        double sum = 0;
        for (std::size_t f = first; f < end; ++f)
            sum += static_cast<double>(at(f, side)) * at(f, side);
        return end > first ? std::sqrt(sum / static_cast<double>(end - first)) : 0.0;
    }
    bool silent(std::size_t first = 0) const {
        return std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(2 * std::min(first, frames())),
                           samples.end(), [](float v) { return v == 0.0f; });
    }
};

// Renders the next `frames` frames in blocks of a 10 ms server period.
inline Rendered render(std::size_t frames) {
    Rendered out;
    spoolwave::audio::OfflineOutput& output = *spoolwave::audio::offlineOutput();
    while (out.frames() < frames) {
        const std::vector<float>& block = output.render(std::min<std::size_t>(kRate / 100, frames - out.frames()));
        out.samples.insert(out.samples.end(), block.begin(), block.end());
    }
    return out;
}
inline Rendered renderFor(std::chrono::milliseconds span) { return render(framesOf(span)); }

// A tape's own samples, as the deck holds them (16-bit stereo at 44.1 kHz).
struct TapeSamples {
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return samples.size() / 2; }
    float at(std::size_t frame, int side) const {
        return samples[2 * (frame % frames()) + static_cast<std::size_t>(side)] / 32768.0f;
    }
};

inline TapeSamples readTape(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    TapeSamples tape;
    if (file == nullptr || info.channels != 2)
        return tape;
    tape.samples.resize(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_short(file, tape.samples.data(), info.frames);
    sf_close(file);
    return tape;
}

// True when frames [from, from + count) of `out` are the tape's frames from
// `tapeFrame` on (wrapping at its end), each side at its gain.
inline ::testing::AssertionResult playsTape(const Rendered& out, std::size_t from, std::size_t count,
                                            const TapeSamples& tape, std::size_t tapeFrame, float leftGain = 1.0f,
                                            float rightGain = 1.0f) {
    if (tape.frames() == 0 || from + count > out.frames())
        return ::testing::AssertionFailure() << "nothing to compare";
    for (std::size_t i = 0; i < count; ++i) {
        for (int side = 0; side < 2; ++side) {
            const float want = tape.at(tapeFrame + i, side) * (side == 0 ? leftGain : rightGain);
            if (std::abs(out.at(from + i, side) - want) > 1e-6f)
                return ::testing::AssertionFailure() << "frame " << from + i << " side " << side << ": "
                                                     << out.at(from + i, side) << " instead of " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

// A stereo tone at half scale, sounding only on the channels asked for.
inline bool writeSidedTone(const std::string& path, double seconds, bool left, bool right) {
    const std::size_t count = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> frames(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        const float v = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kRate));
        frames[i * 2] = left ? v : 0.0f;
        frames[i * 2 + 1] = right ? v : 0.0f;
    }
    return writeFrames(path, frames, 2, static_cast<int>(kRate));
}

inline QWORD positionOf(HCHANNEL channel) { return BASS_ChannelGetPosition(channel, BASS_POS_BYTE); }
