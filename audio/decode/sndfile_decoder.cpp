/*
 * Lets libsndfile read through a FileCursor by way of callbacks, and turns what it reports about
 * the file into the fields of FileDecoder. The sample encoding decides whether 16-bit reads are
 * exact and whether a seek needs a lead-in; the container decides whether seeking is offered and
 * which channel order is assumed. After opening, reads and seeks go straight to the libsndfile
 * handle.
 */
#include "sndfile_decoder.h"

#include <sndfile.h>

#include <algorithm>

namespace spoolwave::audio {

namespace {

constexpr int FL = SF_CHANNEL_MAP_FRONT_LEFT;
constexpr int FR = SF_CHANNEL_MAP_FRONT_RIGHT;
constexpr int FC = SF_CHANNEL_MAP_FRONT_CENTER;
constexpr int LFE = SF_CHANNEL_MAP_LFE;
constexpr int RL = SF_CHANNEL_MAP_REAR_LEFT;
constexpr int RR = SF_CHANNEL_MAP_REAR_RIGHT;
constexpr int RC = SF_CHANNEL_MAP_REAR_CENTER;
constexpr int SL = SF_CHANNEL_MAP_SIDE_LEFT;
constexpr int SR = SF_CHANNEL_MAP_SIDE_RIGHT;

// The orders files use when they name no positions, for 3 to 8 channels:
// WAVE's (also FLAC's and AIFF's in practice) and Vorbis's (also Opus's).
const std::vector<int> kWaveOrder[] = {
    {FL, FR, FC}, {FL, FR, RL, RR}, {FL, FR, FC, RL, RR}, {FL, FR, FC, LFE, RL, RR},
    {FL, FR, FC, LFE, RC, SL, SR}, {FL, FR, FC, LFE, RL, RR, SL, SR},
};
// Unlike WAVE's, the centre comes second and the LFE last.
const std::vector<int> kVorbisOrder[] = {
    {FL, FC, FR}, {FL, FR, RL, RR}, {FL, FC, FR, RL, RR}, {FL, FC, FR, RL, RR, LFE},
    {FL, FC, FR, SL, SR, RC, LFE}, {FL, FC, FR, SL, SR, RL, RR, LFE},
};

std::vector<int> positionsOf(SNDFILE* file, const SF_INFO& info) {
    if (info.channels <= 2)
        return {};
    // Sized to exactly one int a channel, as libsndfile refuses the command for any other size.
    // Entries start at 0, which is below SF_CHANNEL_MAP_MONO, so one left unfilled rejects the
    // whole map.
    std::vector<int> named(static_cast<std::size_t>(info.channels));
    // Some containers answer with a map they never read (seen with AIFF): only known positions count.
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, named.data(), static_cast<int>(named.size() * sizeof(int))) ==
            SF_TRUE &&
        std::all_of(named.begin(), named.end(),
                    [](int position) { return position >= SF_CHANNEL_MAP_MONO && position < SF_CHANNEL_MAP_MAX; }))
        return named;
    if (info.channels > 8)
        return {};
    const bool vorbis = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    // The tables start at 3 channels: a 6-channel WAV without a map takes entry 3, which is FL,
    // FR, FC, LFE, RL, RR.
    return (vorbis ? kVorbisOrder : kWaveOrder)[info.channels - 3];
}

bool isExact16(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
        return true;
    default:
        return false;
    }
}

// Plain PCM and FLAC decode the same after a seek as in one pass.
bool isLossless(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return true;
    // FLAC needs no case of its own, since libsndfile reports it with a PCM subtype. Whatever is
    // not listed counts as lossy.
    default:
        return false;
    }
}

FileCursor& cursorOf(void* data) { return *static_cast<FileCursor*>(data); }

// The write callback stays null, as files are opened only for reading.
SF_VIRTUAL_IO virtualIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* data) -> sf_count_t { return cursorOf(data).size(); };
    io.seek = [](sf_count_t offset, int whence, void* data) -> sf_count_t {
        return cursorOf(data).seek(offset, whence);
    };
    io.read = [](void* out, sf_count_t bytes, void* data) -> sf_count_t {
        // A failed read becomes 0 bytes, which libsndfile takes as the end of the file. The test
        // for bytes <= 0 keeps a negative count from turning into a huge unsigned one.
        return bytes <= 0 ? 0 : std::max<sf_count_t>(0, cursorOf(data).read(out, static_cast<std::size_t>(bytes)));
    };
    io.tell = [](void* data) -> sf_count_t { return cursorOf(data).tell(); };
    return io;
}

} // namespace

std::unique_ptr<SndfileDecoder> SndfileDecoder::open(const RegularFile& file) {
    std::unique_ptr<SndfileDecoder> decoder(new SndfileDecoder(file));
    SF_VIRTUAL_IO io = virtualIo();
    SF_INFO info{};
    // libsndfile copies the callback table, so a local one will do, but it keeps the pointer to
    // the cursor. That must live as long as the handle, and it does as a member of the same heap
    // object.
    decoder->sndfile_ = sf_open_virtual(&io, SFM_READ, &info, &decoder->cursor_);
    // A handle that did open is closed by the destructor on this return.
    if (decoder->sndfile_ == nullptr || info.channels < 1 || info.samplerate < 1)
        return nullptr;
    decoder->format_ = info.format;
    decoder->channels_ = info.channels;
    decoder->rate_ = info.samplerate;
    decoder->announcedFrames_ = info.frames;
    // The Ogg files left to libsndfile (chained ones) are decoded in one
    // pass: libvorbis's seek crashes on a damaged stream.
    decoder->seekable_ = info.seekable != 0 && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG;
    // Asks the open handle for its map, so this has to come after sf_open_virtual.
    decoder->positions_ = positionsOf(decoder->sndfile_, info);
    decoder->exact16_ = isExact16(info.format);
    decoder->needsLeadIn_ = !isLossless(info.format);
    return decoder;
}

SndfileDecoder::~SndfileDecoder() {
    if (sndfile_ != nullptr)
        sf_close(sndfile_);
}

std::size_t SndfileDecoder::read(float* out, std::size_t frames) {
    // The readf calls count frames, not single samples, so `out` needs room for frames * channels_
    // values. Integer samples come out scaled to the range -1 to 1.
    const sf_count_t got = sf_readf_float(sndfile_, out, static_cast<sf_count_t>(frames));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t SndfileDecoder::readExact(std::int16_t* out, std::size_t frames) {
    // 8-bit samples arrive shifted up to 16 bits: 1 becomes 256.
    const sf_count_t got = sf_readf_short(sndfile_, out, static_cast<sf_count_t>(frames));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// sf_seek returns the frame it reached or -1, so anything but the exact frame counts as failure.
bool SndfileDecoder::seek(std::int64_t frame) { return sf_seek(sndfile_, frame, SEEK_SET) == frame; }

// Parses the file again from its start and shares only the RegularFile, so neither decoder moves
// the other's place.
std::unique_ptr<FileDecoder> SndfileDecoder::another() const { return open(file_); }

} // namespace spoolwave::audio
