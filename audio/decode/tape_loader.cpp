#include "tape_loader.h"

#include <unistd.h>

#include <exception>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "file_decoder.h"
#include "quiet_stderr.h"
#include "regular_file.h"
#include "resampler.h"

namespace spoolwave::audio {

namespace {

constexpr std::size_t kChunkFrames = 16384;
// 16-bit frames read straight into the tape at a time.
constexpr std::size_t kDirectFrames = std::size_t{1} << 18;
// No codec packs more frames than this into one byte of file; a claim beyond
// it (a truncated Ogg file claims INT64_MAX) is not believed.
constexpr std::int64_t kMostFramesPerByte = 128;
// Source frames the second half decodes before the cut and drops, so that
// the resampler's filter and a lossy decoder have settled there: far more
// than either reaches back.
constexpr std::int64_t kLeadInFrames = 16384;
// Room for the resampler's rounding at the end.
constexpr std::int64_t kSpareFrames = 64;
// A tape may take up to this share of the physical memory.
constexpr std::int64_t kMemoryShare = 2;

// Tape frames of `channels` that fit in memory.
std::int64_t mostTapeFrames(int channels) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageBytes = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageBytes <= 0)
        return INT64_MAX;
    return static_cast<std::int64_t>(pages) * pageBytes / kMemoryShare /
           (channels * static_cast<std::int64_t>(sizeof(std::int16_t)));
}

bool calledOff(const LoadWatch* watch) {
    return watch != nullptr && watch->cancelled.load(std::memory_order_relaxed);
}

void countDecoded(LoadWatch* watch, std::size_t frames) {
    if (watch != nullptr)
        watch->decoded.fetch_add(static_cast<std::int64_t>(frames), std::memory_order_relaxed);
}

int tapeChannelsOf(const FileDecoder& decoder) { return decoder.channels() == 1 ? 1 : 2; }

// What the file claims to hold, if it can be believed.
std::optional<std::int64_t> believableFrames(const FileDecoder& decoder, std::int64_t fileBytes) {
    const std::int64_t claimed = decoder.announcedFrames();
    if (claimed <= 0 || claimed / kMostFramesPerByte > fileBytes)
        return std::nullopt;
    return claimed;
}

// Output frames made from `frames` source frames, rounded up, plus the spare.
// In double, since a claim times a rate may not fit in 64 bits.
double tapeFramesFor(std::int64_t frames, int fromRate, int toRate) {
    return static_cast<double>(frames) * toRate / fromRate + kSpareFrames + 1;
}

// 16-bit samples as the file holds them, decoded straight into the tape where it can.
std::int64_t readExactInto(FileDecoder& decoder, TapeWriter& writer, std::int64_t limit, LoadWatch* watch) {
    std::vector<std::int16_t> scratch;
    std::int64_t read = 0;
    while (read < limit && !writer.tooLong() && !calledOff(watch)) {
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(limit - read, kDirectFrames));
        std::int16_t* at = writer.directPlace(want);
        if (at == nullptr) {
            want = std::min(want, kChunkFrames);
            scratch.resize(want * static_cast<std::size_t>(writer.tapeChannels()));
            at = scratch.data();
        }
        const std::size_t got = decoder.readExact(at, want);
        if (got == 0)
            break;
        if (at == scratch.data())
            writer.append(scratch.data(), got);
        else
            writer.advance(got);
        read += static_cast<std::int64_t>(got);
        countDecoded(watch, got);
    }
    return read;
}

// Decodes from where the decoder stands, up to `limit` source frames (or to
// the end), into `writer`. Returns the source frames read, -1 if the
// resampler could not be made. Stops early once the load is called off.
std::int64_t decodeStretch(FileDecoder& decoder, int outputRate, TapeWriter& writer, LoadWatch* watch,
                           std::int64_t limit = INT64_MAX) {
    const bool resample = decoder.rate() != outputRate;
    if (decoder.exact16() && !resample && !writer.needsMixDown())
        return readExactInto(decoder, writer, limit, watch);

    const int channels = writer.tapeChannels();
    std::optional<Resampler> resampler;
    if (resample) {
        resampler.emplace(decoder.rate(), outputRate, channels);
        if (!resampler->ok())
            return -1;
    }
    std::vector<float> decoded(kChunkFrames * static_cast<std::size_t>(decoder.channels()));
    std::vector<float> mixed(writer.needsMixDown() ? kChunkFrames * 2 : 0);
    std::int64_t read = 0;
    while (read < limit && !writer.tooLong() && !calledOff(watch)) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(limit - read, kChunkFrames));
        const std::size_t got = decoder.read(decoded.data(), want);
        if (got == 0)
            break;
        read += static_cast<std::int64_t>(got);
        countDecoded(watch, got);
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

// A tape of no frames: nothing to play.
Tape noTape(int channels) {
    Tape tape;
    tape.channels = channels;
    return tape;
}

// The tape is what was written in its room, then what came beyond it. Spare
// room that was never written costs no memory (its pages were never
// touched) unless the tape is small enough to sit among other allocations.
Tape finish(Tape tape, std::int64_t frames, Samples beyond = {}) {
    tape.samples.resize(static_cast<std::size_t>(frames * tape.channels));
    if (tape.samples.empty())
        tape.samples = std::move(beyond);
    else
        tape.samples.insert(tape.samples.end(), beyond.begin(), beyond.end());
    if (tape.bytes() < static_cast<std::int64_t>(kOwnMappingBytes) &&
        tape.samples.capacity() > tape.samples.size() + tape.samples.size() / 50)
        tape.samples.shrink_to_fit();
    return tape;
}

// The whole file in one pass, into room for the frames it claims (if believable).
Tape decodeWhole(FileDecoder& decoder, int outputRate, std::optional<std::int64_t> frames, LoadWatch* watch) {
    TapeWriter writer(decoder.channels(), decoder.channelPositions(), mostTapeFrames(tapeChannelsOf(decoder)));
    Tape tape;
    tape.channels = writer.tapeChannels();
    if (frames) {
        const auto room = static_cast<std::int64_t>(tapeFramesFor(*frames, decoder.rate(), outputRate));
        tape.samples.resize(static_cast<std::size_t>(room * tape.channels));
        writer.place(tape.samples.data(), room, 0, true);
    }
    if (decodeStretch(decoder, outputRate, writer, watch) < 0 || writer.tooLong())
        return noTape(tape.channels);
    return finish(std::move(tape), writer.written(), std::move(writer.beyond()));
}

// Decodes the second half on another thread while this one decodes the
// first: two cores roughly halve the wait for a long tape. Both write
// straight into the tape's memory, each into its own part. Empty if the file
// cannot be split (the caller then decodes it in one go); once started, a
// failure yields a tape of no frames.
//
// The cut falls on a whole resampling period, so both halves' resamplers
// stand at the same phase there; when resampling or decoding a lossy codec,
// the second half starts a lead-in before the cut and drops what it made
// there, and the first decodes as far past the cut and drops that, so that
// neither half's edge is heard.
std::optional<Tape> decodeInHalves(FileDecoder& decoder, std::int64_t frames, int outputRate, LoadWatch* watch) {
    const bool resample = decoder.rate() != outputRate;
    const std::int64_t common = std::gcd(decoder.rate(), outputRate);
    const std::int64_t inPeriod = decoder.rate() / common;
    const std::int64_t outPeriod = outputRate / common;
    const std::int64_t leadIn =
        resample || decoder.needsLeadIn() ? (kLeadInFrames + inPeriod - 1) / inPeriod * inPeriod : 0;
    const std::int64_t middle = frames / 2 / inPeriod * inPeriod;
    if (middle <= leadIn)
        return std::nullopt;
    std::unique_ptr<FileDecoder> second = decoder.another();
    if (second == nullptr || second->channels() != decoder.channels() || second->rate() != decoder.rate() ||
        !second->seek(middle - leadIn))
        return std::nullopt;

    const int channels = tapeChannelsOf(decoder);
    const auto room = static_cast<std::int64_t>(tapeFramesFor(frames, decoder.rate(), outputRate));
    const std::int64_t cut = middle / inPeriod * outPeriod;
    Tape tape;
    tape.channels = channels;
    tape.samples.resize(static_cast<std::size_t>(room * channels));
    TapeWriter firstHalf(decoder.channels(), decoder.channelPositions());
    firstHalf.place(tape.samples.data(), cut, 0, false);
    TapeWriter secondHalf(decoder.channels(), decoder.channelPositions(), mostTapeFrames(channels));
    secondHalf.place(tape.samples.data() + cut * channels, room - cut, leadIn / inPeriod * outPeriod, true);

    std::int64_t secondRead = 0;
    std::exception_ptr secondFailure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                secondRead = decodeStretch(*second, outputRate, secondHalf, watch);
            } catch (...) {
                secondFailure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::int64_t firstRead = -1;
    std::exception_ptr firstFailure;
    try {
        firstRead = decodeStretch(decoder, outputRate, firstHalf, watch, middle + leadIn);
    } catch (...) {
        firstFailure = std::current_exception();
    }
    worker.join();
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    if (secondFailure)
        std::rethrow_exception(secondFailure);
    if (firstRead < 0 || secondRead < 0 || secondHalf.tooLong())
        return noTape(channels);
    // The file ended before the cut: the first half holds all there is.
    if (firstHalf.written() < cut)
        return finish(std::move(tape), firstHalf.written());
    return finish(std::move(tape), cut + secondHalf.written(), std::move(secondHalf.beyond()));
}

std::unique_ptr<Tape> load(const char* path, int outputRate, LoadWatch* watch, std::int64_t splitSeconds) {
    const QuietStderr quiet;
    RegularFile file;
    if (!file.open(path))
        return nullptr;
    std::unique_ptr<FileDecoder> decoder = openDecoder(file);
    if (decoder == nullptr)
        return nullptr;
    const std::optional<std::int64_t> frames = believableFrames(*decoder, file.size());
    if (frames && tapeFramesFor(*frames, decoder->rate(), outputRate) >
                      static_cast<double>(mostTapeFrames(tapeChannelsOf(*decoder))))
        return nullptr;
    if (frames && watch != nullptr)
        watch->expected.store(*frames, std::memory_order_relaxed);

    std::optional<Tape> tape;
    if (frames && *frames >= splitSeconds * decoder->rate() && decoder->seekable())
        tape = decodeInHalves(*decoder, *frames, outputRate, watch);
    if (!tape && !calledOff(watch))
        tape = decodeWhole(*decoder, outputRate, frames, watch);
    if (calledOff(watch) || tape->frames() == 0)
        return nullptr;
    return std::make_unique<Tape>(std::move(*tape));
}

} // namespace

std::unique_ptr<Tape> loadTape(const char* path, int outputRate, LoadWatch* watch, std::int64_t splitSeconds) {
    if (path == nullptr || outputRate < 1)
        return nullptr;
    // Memory running out (or a length no container can hold) fails this
    // load only; the tape that is playing plays on.
    try {
        return load(path, outputRate, watch, splitSeconds);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace spoolwave::audio
