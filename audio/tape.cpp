#include "tape.h"

#include <algorithm>

namespace spoolwave::audio {

namespace {

// Written so the compiler can vectorise it: clamp, then round half away from zero.
std::int16_t toSample(float value) {
    const float scaled = std::min(32767.0f, std::max(-32767.0f, value * 32767.0f));
    return static_cast<std::int16_t>(static_cast<int>(scaled + (scaled < 0.0f ? -0.5f : 0.5f)));
}

} // namespace

TapeWriter::TapeWriter(int sourceChannels) : sourceChannels_(sourceChannels) {
    tape_.channels = sourceChannels == 1 ? 1 : 2;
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

// Channels after the first two are spread over both sides at -3 dB, as a
// centre or surround channel is; a mix that exceeds full scale is clamped later.
void TapeWriter::mixDown(const float* source, std::size_t frames, float* out) const {
    constexpr float kSpread = 0.70710678f;
    const auto n = static_cast<std::size_t>(sourceChannels_);
    for (std::size_t f = 0; f < frames; ++f) {
        const float* in = source + f * n;
        float extra = 0.0f;
        for (std::size_t c = 2; c < n; ++c)
            extra += in[c];
        out[2 * f] = in[0] + kSpread * extra;
        out[2 * f + 1] = in[1] + kSpread * extra;
    }
}

Tape TapeWriter::finish(bool trim) {
    if (trim && tape_.samples.capacity() > tape_.samples.size() + tape_.samples.size() / 50)
        tape_.samples.shrink_to_fit();
    return std::move(tape_);
}

} // namespace spoolwave::audio
