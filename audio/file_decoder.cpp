#include "file_decoder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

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
const std::vector<int> kVorbisOrder[] = {
    {FL, FC, FR}, {FL, FR, RL, RR}, {FL, FC, FR, RL, RR}, {FL, FC, FR, RL, RR, LFE},
    {FL, FC, FR, SL, SR, RC, LFE}, {FL, FC, FR, SL, SR, RL, RR, LFE},
};

std::vector<int> positionsOf(SNDFILE* file, const SF_INFO& info) {
    if (info.channels <= 2)
        return {};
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
    return (vorbis ? kVorbisOrder : kWaveOrder)[info.channels - 3];
}

} // namespace

FileDecoder::~FileDecoder() {
    if (file_ != nullptr)
        sf_close(file_);
}

bool FileDecoder::open(const char* path) {
    SF_INFO info{};
    file_ = sf_open(path, SFM_READ, &info);
    if (file_ == nullptr)
        return false;
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file_);
        file_ = nullptr;
        return false;
    }
    channels_ = info.channels;
    rate_ = info.samplerate;
    announcedFrames_ = info.frames;
    seekable_ = info.seekable != 0;
    positions_ = positionsOf(file_, info);
    return true;
}

std::size_t FileDecoder::read(float* out, std::size_t frames) {
    const sf_count_t got = sf_readf_float(file_, out, static_cast<sf_count_t>(frames));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool FileDecoder::seek(std::int64_t frame) {
    return sf_seek(file_, frame, SEEK_SET) == frame;
}

QuietStderr::QuietStderr() {
    std::fflush(stderr);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0)
        return;
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0)
        ::dup2(nowhere, STDERR_FILENO);
    ::close(nowhere);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0)
        return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

} // namespace spoolwave::audio
