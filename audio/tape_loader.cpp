#include "tape_loader.h"

#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "file_decoder.h"
#include "resampler.h"

namespace spoolwave::audio {

namespace {

constexpr std::size_t kChunkFrames = 16384;
// No codec packs more frames than this into one byte of file; a claim beyond
// it (a truncated Ogg file claims INT64_MAX) is not believed.
constexpr std::int64_t kMostFramesPerByte = 128;
// Tapes longer than this are decoded in two halves at once.
constexpr std::int64_t kSplitFrames = 20 * 44100;

// What the file claims to hold, if it can be believed.
std::optional<std::int64_t> believableFrames(const FileDecoder& decoder, const char* path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const std::int64_t claimed = decoder.announcedFrames();
    if (error || claimed <= 0 || claimed / kMostFramesPerByte > static_cast<std::int64_t>(size))
        return std::nullopt;
    return claimed;
}

// Decodes from where the decoder stands, up to `limit` source frames (or to
// the end), into `writer`.
bool decodeInto(FileDecoder& decoder, int outputRate, TapeWriter& writer, std::int64_t limit = INT64_MAX) {
    const int channels = writer.tapeChannels();
    std::optional<Resampler> resampler;
    if (decoder.rate() != outputRate) {
        resampler.emplace(decoder.rate(), outputRate, channels);
        if (!resampler->ok())
            return false;
    }
    std::vector<float> decoded(kChunkFrames * static_cast<std::size_t>(decoder.channels()));
    std::vector<float> mixed(writer.needsMixDown() ? kChunkFrames * 2 : 0);
    while (limit > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(limit, kChunkFrames));
        const std::size_t got = decoder.read(decoded.data(), want);
        if (got == 0)
            break;
        limit -= static_cast<std::int64_t>(got);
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

// Decodes the second half on another thread while this one decodes the
// first: the two cores roughly halve the wait for a long compressed tape.
// Empty if the file cannot be split (the caller then decodes it in one go).
std::optional<Tape> decodeInHalves(FileDecoder& decoder, const char* path, std::int64_t frames) {
    const std::int64_t middle = frames / 2;
    FileDecoder second;
    if (!second.open(path) || second.channels() != decoder.channels() || !second.seek(middle))
        return std::nullopt;

    TapeWriter secondHalf(second.channels());
    secondHalf.reserve(frames - middle);
    std::thread worker([&] { decodeInto(second, second.rate(), secondHalf); });
    TapeWriter firstHalf(decoder.channels());
    firstHalf.reserve(frames);
    decodeInto(decoder, decoder.rate(), firstHalf, middle);
    worker.join();

    Tape tape = firstHalf.finish(false);
    if (tape.frames() == middle) { // else shorter than it claimed: the first half holds all there is
        const Tape rest = secondHalf.finish(false);
        tape.samples.insert(tape.samples.end(), rest.samples.begin(), rest.samples.end());
    }
    if (tape.samples.capacity() > tape.samples.size() + tape.samples.size() / 50)
        tape.samples.shrink_to_fit();
    return tape;
}

} // namespace

std::unique_ptr<Tape> loadTape(const char* path, int outputRate) {
    const QuietStderr quiet;
    FileDecoder decoder;
    if (path == nullptr || !decoder.open(path))
        return nullptr;
    const std::optional<std::int64_t> frames = believableFrames(decoder, path);

    std::optional<Tape> tape;
    if (frames && *frames >= kSplitFrames && decoder.seekable() && decoder.rate() == outputRate)
        tape = decodeInHalves(decoder, path, *frames);
    if (!tape) {
        TapeWriter writer(decoder.channels());
        if (frames)
            writer.reserve(*frames * outputRate / decoder.rate() + 1);
        if (!decodeInto(decoder, outputRate, writer))
            return nullptr;
        tape = writer.finish();
    }
    if (tape->frames() == 0)
        return nullptr;
    return std::make_unique<Tape>(std::move(*tape));
}

} // namespace spoolwave::audio
