// What the deck's tests hear: the sound server's monitor while the deck's
// event loop runs, and small tapes to play.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "deck_test.h"
#include "monitor_recording.h"
#include "tape_files.h"

inline constexpr double kSilent = 0.002;  // RMS below this is silence
inline constexpr double kHeard = 0.05;    // a tone at half scale is far above this
inline constexpr QWORD kBytesPerSecond = 44100 * 4;

// What each side of the sink played: the RMS of its loudest 20 ms, as a
// fraction of full scale. Under load the sound server may drop out for a
// moment, which only ever lowers a stretch; the loudest one still tells the level.
// A recording that failed or came short reads NaN, which no comparison accepts.
struct Heard {
    double left = std::nan("");
    double right = std::nan("");
    double loudest() const { return std::max(left, right); }
};

// Runs the deck for the given time and returns what the sink played. The first
// 200 ms are left out: sound asked for before the call may still be on its way
// through the server.
inline Heard heardFor(std::chrono::milliseconds span) {
    constexpr std::size_t kSettleFrames = 44100 / 5;
    constexpr std::size_t kWindowFrames = 44100 / 50;
    MonitorRecording recording;
    if (!recording.ok())
        return {};
    const std::size_t frames = kSettleFrames + static_cast<std::size_t>(span.count()) * 44100 / 1000;
    pumpUntil([&] { return recording.frames() >= frames; }, span + std::chrono::seconds(5));
    const std::vector<std::int16_t> samples = recording.stop();
    if (samples.size() / 2 < frames)
        return {};
    Heard heard{0.0, 0.0};
    for (std::size_t first = kSettleFrames; first + kWindowFrames <= frames; first += kWindowFrames) {
        heard.left = std::max(heard.left, rms(samples, first, kWindowFrames, 0));
        heard.right = std::max(heard.right, rms(samples, first, kWindowFrames, 1));
    }
    return heard;
}

// A stereo tone at half scale, sounding only on the channels asked for.
inline bool writeSidedTone(const std::string& path, double seconds, bool left, bool right) {
    const std::size_t count = static_cast<std::size_t>(seconds * 44100);
    std::vector<float> frames(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        const float v = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 44100));
        frames[i * 2] = left ? v : 0.0f;
        frames[i * 2 + 1] = right ? v : 0.0f;
    }
    return writeFrames(path, frames, 2, 44100);
}

inline QWORD positionOf(HCHANNEL channel) { return BASS_ChannelGetPosition(channel, BASS_POS_BYTE); }
