// How a tape is held in memory: interleaved 16-bit PCM at the output rate,
// one channel (mono stays mono) or two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape_memory.h"

namespace spoolwave::audio {

using Samples = std::vector<std::int16_t, TapeAllocator<std::int16_t>>;

struct Tape {
    int channels = 0; // 1 or 2
    Samples samples;

    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / channels; }
    std::int64_t bytesPerFrame() const { return channels * static_cast<std::int64_t>(sizeof(std::int16_t)); }
    std::int64_t bytes() const { return frames() * bytesPerFrame(); }
};

// How much of one source channel goes to each side of a stereo tape.
struct StereoGain {
    float left = 0.0f;
    float right = 0.0f;
};

// Turns float frames of any channel count into a tape: more than two channels
// are mixed down to stereo by where they sit, every sample is clamped to full
// scale (lossy decoders overshoot it) before it becomes 16-bit.
class TapeWriter {
public:
    // `positions`: where each source channel sits (libsndfile's channel map
    // values); empty when unknown.
    explicit TapeWriter(int sourceChannels, const std::vector<int>& positions = {});

    int tapeChannels() const { return tape_.channels; }
    // Room for the frames expected, so that appending does not copy.
    void reserve(std::int64_t frames);
    // Appends `frames` frames of the tape's channel count.
    void append(const float* interleaved, std::size_t frames);
    // Mixes `frames` frames of the source's channel count down to the tape's.
    // `out` holds frames * tapeChannels() floats.
    void mixDown(const float* source, std::size_t frames, float* out) const;
    bool needsMixDown() const { return sourceChannels_ > 2; }
    // The finished tape. With `trim`, it holds no more than a little spare
    // capacity (an unbelievable length claim reserves nothing).
    Tape finish(bool trim = true);

private:
    int sourceChannels_;
    std::vector<StereoGain> downMix_; // per source channel, when there are more than two
    Tape tape_;
};

} // namespace spoolwave::audio
