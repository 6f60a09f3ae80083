#include "tape.h"

#include <algorithm>
#include <cmath>

namespace spoolwave::audio {

namespace {

std::int16_t toSample(float value) {
    const float clamped = std::clamp(value, -1.0f, 1.0f);
    return static_cast<std::int16_t>(std::lrintf(clamped * 32767.0f));
}

} // namespace

TapeWriter::TapeWriter(int sourceChannels) : sourceChannels_(sourceChannels) {
    tape_.channels = sourceChannels == 1 ? 1 : 2;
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

Tape TapeWriter::finish() {
    tape_.samples.shrink_to_fit();
    return std::move(tape_);
}

} // namespace spoolwave::audio
