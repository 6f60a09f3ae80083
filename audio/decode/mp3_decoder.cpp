/*
 * Feeds libmpg123 from a FileCursor through two callbacks and takes interleaved float samples
 * back. Opening settles the output format in two steps: any rate libmpg123 knows is allowed until
 * the first frame is found, then that frame's rate and channel count alone. The length is worked
 * out before the first read, and reading and seeking then work on the one handle.
 */
#include "mp3_decoder.h"

#include <mpg123.h>

namespace spoolwave::audio {

namespace {

FileCursor& cursorOf(void* data) { return *static_cast<FileCursor*>(data); }

// The cursor's -1 passes through unchanged, since libmpg123 also takes a negative count as a
// failed read.
ssize_t readFile(void* data, void* out, std::size_t bytes) {
    return static_cast<ssize_t>(cursorOf(data).read(out, bytes));
}

off_t seekFile(void* data, off_t offset, int whence) {
    return static_cast<off_t>(cursorOf(data).seek(offset, whence));
}

} // namespace

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(const RegularFile& file) {
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder(file));
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr)
        return nullptr;
    // Handed over at once, so that each early return below frees the handle through the
    // destructor.
    decoder->handle_ = handle;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0) != MPG123_OK ||
        mpg123_format_none(handle) != MPG123_OK)
        return nullptr;
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // The reader must be in place before the handle is opened. libmpg123 keeps the cursor's
    // address, which stays put because the decoder lives on the heap.
    if (mpg123_replace_reader_handle(handle, readFile, seekFile, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, &decoder->cursor_) != MPG123_OK ||
        mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate < 1 || channels < 1)
        return nullptr;
    // Later frames that change the format are converted to the first one's.
    mpg123_format_none(handle);
    if (mpg123_format(handle, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return nullptr;

    // Without the encoder's tag the length is a guess from the first frame.
    long delay = -1;
    mpg123_getstate(handle, MPG123_ENC_DELAY, &delay, nullptr);
    if (delay < 0 && mpg123_scan(handle) != MPG123_OK)
        return nullptr;
    const off_t length = mpg123_length(handle);
    decoder->channels_ = channels;
    decoder->rate_ = static_cast<int>(rate);
    // libmpg123 answers with a negative number when it has no length; that becomes 0.
    decoder->announcedFrames_ = length > 0 ? static_cast<std::int64_t>(length) : 0;
    decoder->seekable_ = true;
    decoder->needsLeadIn_ = true;
    return decoder;
}

Mp3Decoder::~Mp3Decoder() {
    if (handle_ != nullptr)
        mpg123_delete(handle_);
}

std::size_t Mp3Decoder::read(float* out, std::size_t frames) {
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(channels_);
    auto* into = reinterpret_cast<unsigned char*>(out);
    std::size_t done = 0;
    // A change of format announces itself with no data; more than a few in a row means no progress.
    int idle = 0;
    while (done < frames * frameBytes && idle < 4) {
        std::size_t got = 0;
        const int result = mpg123_read(handle_, into + done, frames * frameBytes - done, &got);
        // Counted before the result is looked at, because the call that reports the end may still
        // bring data.
        done += got;
        idle = got == 0 ? idle + 1 : 0;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            break;
    }
    return done / frameBytes;
}

// exact16_ stays false here, as the output is float, so callers have no reason to ask for this.
std::size_t Mp3Decoder::readExact(std::int16_t*, std::size_t) { return 0; }

bool Mp3Decoder::seek(std::int64_t frame) {
    return mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) == static_cast<off_t>(frame);
}

// Opens the file afresh with its own handle and cursor. Both decoders refer to the same
// RegularFile, which must outlive them.
std::unique_ptr<FileDecoder> Mp3Decoder::another() const { return open(file_); }

} // namespace spoolwave::audio
