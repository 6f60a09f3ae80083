#include "tape_loader.h"

#include <optional>
#include <vector>

#include "file_decoder.h"
#include "resampler.h"

namespace spoolwave::audio {

namespace {

constexpr std::size_t kChunkFrames = 16384;

// Decodes the file from where the decoder stands to its end into `writer`.
bool decodeInto(FileDecoder& decoder, int outputRate, TapeWriter& writer) {
    const int channels = writer.tapeChannels();
    std::optional<Resampler> resampler;
    if (decoder.rate() != outputRate) {
        resampler.emplace(decoder.rate(), outputRate, channels);
        if (!resampler->ok())
            return false;
    }
    std::vector<float> decoded(kChunkFrames * static_cast<std::size_t>(decoder.channels()));
    std::vector<float> mixed(writer.needsMixDown() ? kChunkFrames * 2 : 0);
    for (;;) {
        const std::size_t got = decoder.read(decoded.data(), kChunkFrames);
        if (got == 0)
            break;
        const float* frames = decoded.data();
        if (writer.needsMixDown()) {
            writer.mixDown(frames, got, mixed.data());
            frames = mixed.data();
        }
        if (resampler) {
            const std::vector<float>& out = resampler->process(frames, got);
            writer.append(out.data(), out.size() / static_cast<std::size_t>(channels));
        } else {
            writer.append(frames, got);
        }
    }
    if (resampler) {
        const std::vector<float>& tail = resampler->process(nullptr, 0);
        writer.append(tail.data(), tail.size() / static_cast<std::size_t>(channels));
    }
    return true;
}

} // namespace

std::unique_ptr<Tape> loadTape(const char* path, int outputRate) {
    const QuietStderr quiet;
    FileDecoder decoder;
    if (path == nullptr || !decoder.open(path))
        return nullptr;
    TapeWriter writer(decoder.channels());
    if (!decodeInto(decoder, outputRate, writer))
        return nullptr;
    auto tape = std::make_unique<Tape>(writer.finish());
    if (tape->frames() == 0)
        return nullptr;
    return tape;
}

} // namespace spoolwave::audio
