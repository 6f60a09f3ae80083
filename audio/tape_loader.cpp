#include "tape_loader.h"

#include <filesystem>
#include <numeric>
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
// Source frames a half decodes past the cut when resampling: far more than
// the resampler's filter reaches.
constexpr std::int64_t kResampleMargin = 16384;
// Room for the resampler's rounding at the end, so the halves join without a copy.
constexpr std::int64_t kSpareFrames = 64;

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
// the end), into `writer`. Returns the source frames read.
std::int64_t decodeInto(FileDecoder& decoder, int outputRate, TapeWriter& writer, std::int64_t limit = INT64_MAX) {
    const int channels = writer.tapeChannels();
    std::optional<Resampler> resampler;
    if (decoder.rate() != outputRate) {
        resampler.emplace(decoder.rate(), outputRate, channels);
        if (!resampler->ok())
            return -1;
    }
    std::vector<float> decoded(kChunkFrames * static_cast<std::size_t>(decoder.channels()));
    std::vector<float> mixed(writer.needsMixDown() ? kChunkFrames * 2 : 0);
    std::int64_t read = 0;
    while (read < limit) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(limit - read, kChunkFrames));
        const std::size_t got = decoder.read(decoded.data(), want);
        if (got == 0)
            break;
        read += static_cast<std::int64_t>(got);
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
    return read;
}

// Decodes the second half on another thread while this one decodes the
// first: the two cores roughly halve the wait for a long compressed or
// resampled tape. Empty if the file cannot be split (the caller then decodes
// it in one go).
//
// The cut falls on a whole resampling period, so both halves' resamplers
// stand at the same phase there; when resampling, each half also decodes a
// margin past the cut and drops what it made there, so that neither half's
// filter edge is heard.
std::optional<Tape> decodeInHalves(FileDecoder& decoder, const char* path, std::int64_t frames, int outputRate) {
    const std::int64_t common = std::gcd(decoder.rate(), outputRate);
    const std::int64_t inPeriod = decoder.rate() / common;
    const std::int64_t outPeriod = outputRate / common;
    const std::int64_t margin = decoder.rate() == outputRate ? 0 : (kResampleMargin + inPeriod - 1) / inPeriod * inPeriod;
    const std::int64_t middle = frames / 2 / inPeriod * inPeriod;
    if (middle <= margin)
        return std::nullopt;
    FileDecoder second;
    if (!second.open(path) || second.channels() != decoder.channels() || second.rate() != decoder.rate() ||
        !second.seek(middle - margin))
        return std::nullopt;

    TapeWriter secondHalf(second.channels(), second.channelPositions());
    secondHalf.reserve((frames - middle + margin) * outPeriod / inPeriod + 1);
    std::thread worker([&] { decodeInto(second, outputRate, secondHalf); });
    TapeWriter firstHalf(decoder.channels(), decoder.channelPositions());
    firstHalf.reserve(frames * outPeriod / inPeriod + kSpareFrames);
    const std::int64_t firstRead = decodeInto(decoder, outputRate, firstHalf, middle + margin);
    worker.join();

    Tape tape = firstHalf.finish(false);
    // Else the file ended before the margin past the cut: the first half holds all there is.
    if (firstRead == middle + margin) {
        const Tape rest = secondHalf.finish(false);
        const auto cut = static_cast<std::size_t>(middle / inPeriod * outPeriod * tape.channels);
        const auto dropped = static_cast<std::size_t>(margin / inPeriod * outPeriod * tape.channels);
        if (rest.samples.size() > dropped) {
            tape.samples.resize(std::min(cut, tape.samples.size()));
            tape.samples.insert(tape.samples.end(), rest.samples.begin() + static_cast<std::ptrdiff_t>(dropped),
                                rest.samples.end());
        }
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
    if (frames && *frames >= kSplitFrames && decoder.seekable())
        tape = decodeInHalves(decoder, path, *frames, outputRate);
    if (!tape) {
        TapeWriter writer(decoder.channels(), decoder.channelPositions());
        if (frames)
            writer.reserve(*frames * outputRate / decoder.rate() + 1);
        if (decodeInto(decoder, outputRate, writer) < 0)
            return nullptr;
        tape = writer.finish();
    }
    if (tape->frames() == 0)
        return nullptr;
    return std::make_unique<Tape>(std::move(*tape));
}

} // namespace spoolwave::audio
