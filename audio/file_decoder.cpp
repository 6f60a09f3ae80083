#include "file_decoder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>

namespace spoolwave::audio {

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
