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

// Turns decoded frames into one stretch of a tape: more than two channels are
// mixed down to stereo by where they sit, float samples are clamped to full
// scale (lossy decoders overshoot it) before they become 16-bit.
//
// The stretch is written straight into memory set aside for the tape, after
// its first `skip` frames are dropped (a lead-in decoded only so that the
// decoder and resampler have settled where the stretch starts). Frames past
// the room set aside are kept in beyond(), or dropped when the stretch ends
// where another one takes over.
class TapeWriter {
public:
    // `positions`: where each source channel sits (libsndfile's channel map
    // values); empty when unknown. `mostFrames`: a stretch longer than this
    // is refused (tooLong()) rather than held.
    TapeWriter(int sourceChannels, const std::vector<int>& positions, std::int64_t mostFrames = INT64_MAX);

    int tapeChannels() const { return channels_; }
    bool needsMixDown() const { return sourceChannels_ > 2; }
    // Mixes `frames` frames of the source's channel count down to the tape's.
    // `out` holds frames * tapeChannels() floats.
    void mixDown(const float* source, std::size_t frames, float* out) const;

    // Where the stretch goes: `room` frames from `start` (which may be null
    // with no room).
    void place(std::int16_t* start, std::int64_t room, std::int64_t skip, bool keepBeyond);
    // Where up to `frames` 16-bit frames may be decoded in place (lowering
    // `frames` to what fits), or null when they must come through append().
    std::int16_t* directPlace(std::size_t& frames);
    // That many frames were decoded at directPlace().
    void advance(std::size_t frames) { written_ += static_cast<std::int64_t>(frames); }
    // Appends `frames` frames of the tape's channel count.
    void append(const float* interleaved, std::size_t frames);
    void append(const std::int16_t* interleaved, std::size_t frames);

    // Frames written in the room set aside.
    std::int64_t written() const { return written_; }
    Samples& beyond() { return beyond_; }
    bool tooLong() const { return tooLong_; }

private:
    // How many of `frames` offered frames to drop, write in the room, and keep beyond it.
    struct Split {
        std::size_t dropped = 0;
        std::size_t inRoom = 0;
        std::size_t beyond = 0;
    };
    Split split(std::size_t frames);

    int sourceChannels_;
    int channels_;
    std::vector<StereoGain> downMix_; // per source channel, when there are more than two
    std::int64_t mostFrames_;

    std::int16_t* start_ = nullptr;
    std::int64_t room_ = 0;
    std::int64_t skip_ = 0;
    bool keepBeyond_ = true;
    std::int64_t written_ = 0;
    Samples beyond_;
    bool tooLong_ = false;
};

} // namespace spoolwave::audio
