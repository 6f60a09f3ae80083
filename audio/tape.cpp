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

// Written so the compiler can vectorise it: clamp, then round half away from zero.
std::int16_t toSample(float value) {
    const float scaled = std::min(32767.0f, std::max(-32767.0f, value * 32767.0f));
    return static_cast<std::int16_t>(static_cast<int>(scaled + (scaled < 0.0f ? -0.5f : 0.5f)));
}

} // namespace

TapeWriter::TapeWriter(int sourceChannels, const std::vector<int>& positions) : sourceChannels_(sourceChannels) {
    tape_.channels = sourceChannels == 1 ? 1 : 2;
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

void TapeWriter::reserve(std::int64_t frames) {
    tape_.samples.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(tape_.channels));
}

void TapeWriter::append(const float* interleaved, std::size_t frames) {
    const std::size_t count = frames * static_cast<std::size_t>(tape_.channels);
    const std::size_t start = tape_.samples.size();
    tape_.samples.resize(start + count);
    std::int16_t* out = tape_.samples.data() + start;
    for (std::size_t i = 0; i < count; ++i)
        out[i] = toSample(interleaved[i]);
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

Tape TapeWriter::finish(bool trim) {
    if (trim && tape_.samples.capacity() > tape_.samples.size() + tape_.samples.size() / 50)
        tape_.samples.shrink_to_fit();
    return std::move(tape_);
}

} // namespace spoolwave::audio
