#include "tape.h"

#include <sndfile.h>

#include <algorithm>

namespace spoolwave::audio {

namespace {

constexpr float kSide = 0.70710678f; // -3 dB

// A downmix as players usually make it: front left and right as they are,
// centres on both sides and surrounds on their own side at -3 dB, the
// low-frequency channel left out. A channel of unknown place goes to both
// sides at -3 dB.
StereoGain gainOf(int position) {
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
        return {1.0f, 0.0f};
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
        return {0.0f, 1.0f};
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return {kSide, 0.0f};
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return {0.0f, kSide};
    case SF_CHANNEL_MAP_LFE:
        return {0.0f, 0.0f};
    default:
        return {kSide, kSide};
    }
}

// Clamp, then round half away from zero.
std::int16_t toSample(float value) {
    const float scaled = std::min(32767.0f, std::max(-32767.0f, value * 32767.0f));
    return static_cast<std::int16_t>(static_cast<int>(scaled + (scaled < 0.0f ? -0.5f : 0.5f)));
}

// In blocks of eight, which the compiler vectorises at -O2 (a loop of
// unknown length it leaves scalar, and lossy tapes spend a sixth of their
// load here then).
void toSamples(const float* in, std::int16_t* out, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (std::size_t j = 0; j < 8; ++j)
            out[i + j] = toSample(in[i + j]);
    for (; i < count; ++i)
        out[i] = toSample(in[i]);
}

} // namespace

TapeWriter::TapeWriter(int sourceChannels, const std::vector<int>& positions, std::int64_t mostFrames)
    : sourceChannels_(sourceChannels), channels_(sourceChannels == 1 ? 1 : 2), mostFrames_(mostFrames) {
    if (!needsMixDown())
        return;
    // With no places named, the first two channels are taken as left and right.
    const bool named = positions.size() == static_cast<std::size_t>(sourceChannels);
    for (int channel = 0; channel < sourceChannels; ++channel) {
        const int position = named ? positions[static_cast<std::size_t>(channel)]
                             : channel == 0 ? SF_CHANNEL_MAP_LEFT
                             : channel == 1 ? SF_CHANNEL_MAP_RIGHT
                                            : SF_CHANNEL_MAP_INVALID;
        downMix_.push_back(gainOf(position));
    }
}

// A mix that exceeds full scale is clamped later.
void TapeWriter::mixDown(const float* source, std::size_t frames, float* out) const {
    const auto n = static_cast<std::size_t>(sourceChannels_);
    for (std::size_t f = 0; f < frames; ++f) {
        const float* in = source + f * n;
        float left = 0.0f;
        float right = 0.0f;
        for (std::size_t c = 0; c < n; ++c) {
            left += downMix_[c].left * in[c];
            right += downMix_[c].right * in[c];
        }
        out[2 * f] = left;
        out[2 * f + 1] = right;
    }
}

void TapeWriter::place(std::int16_t* start, std::int64_t room, std::int64_t skip, bool keepBeyond) {
    start_ = start;
    room_ = room;
    skip_ = skip;
    keepBeyond_ = keepBeyond;
}

std::int16_t* TapeWriter::directPlace(std::size_t& frames) {
    if (skip_ > 0 || written_ >= room_)
        return nullptr;
    frames = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames), room_ - written_));
    return start_ + written_ * channels_;
}

TapeWriter::Split TapeWriter::split(std::size_t frames) {
    Split parts;
    parts.dropped = static_cast<std::size_t>(std::min<std::int64_t>(skip_, static_cast<std::int64_t>(frames)));
    skip_ -= static_cast<std::int64_t>(parts.dropped);
    frames -= parts.dropped;
    parts.inRoom = static_cast<std::size_t>(std::min<std::int64_t>(room_ - written_, static_cast<std::int64_t>(frames)));
    frames -= parts.inRoom;
    if (!keepBeyond_ || tooLong_)
        return parts;
    const auto held = static_cast<std::int64_t>(beyond_.size()) / channels_ + room_;
    if (static_cast<std::int64_t>(frames) > mostFrames_ - held) {
        tooLong_ = true;
        return parts;
    }
    parts.beyond = frames;
    return parts;
}

void TapeWriter::append(const float* interleaved, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(channels_);
    const Split parts = split(frames);
    const float* from = interleaved + parts.dropped * channels;
    toSamples(from, start_ + written_ * channels_, parts.inRoom * channels);
    written_ += static_cast<std::int64_t>(parts.inRoom);
    from += parts.inRoom * channels;
    const std::size_t at = beyond_.size();
    beyond_.resize(at + parts.beyond * channels);
    toSamples(from, beyond_.data() + at, parts.beyond * channels);
}

void TapeWriter::append(const std::int16_t* interleaved, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(channels_);
    const Split parts = split(frames);
    const std::int16_t* from = interleaved + parts.dropped * channels;
    std::copy(from, from + parts.inRoom * channels, start_ + written_ * channels_);
    written_ += static_cast<std::int64_t>(parts.inRoom);
    from += parts.inRoom * channels;
    beyond_.insert(beyond_.end(), from, from + parts.beyond * channels);
}

} // namespace spoolwave::audio
