// How a file becomes PCM: libsndfile decodes WAV, AIFF, FLAC, Ogg Vorbis, Opus
// and MP3 (gapless when the encoder's info tag is present) into float frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace spoolwave::audio {

class FileDecoder {
public:
    FileDecoder() = default;
    ~FileDecoder();
    FileDecoder(const FileDecoder&) = delete;
    FileDecoder& operator=(const FileDecoder&) = delete;

    // Opens a UTF-8 path. False if it is missing or no format recognises it.
    bool open(const char* path);
    int channels() const { return channels_; }
    int rate() const { return rate_; }
    // What the file claims; a broken file may claim anything (even INT64_MAX).
    std::int64_t announcedFrames() const { return announcedFrames_; }
    bool seekable() const { return seekable_; }
    // Where each channel sits (libsndfile's SF_CHANNEL_MAP_* values): as the
    // file names them, else the container's usual order for up to eight
    // channels; empty for one or two channels or when nothing is known.
    const std::vector<int>& channelPositions() const { return positions_; }
    // Decodes up to `frames` frames into `out` (frames * channels() floats).
    // Returns how many; 0 at the end or when the rest cannot be decoded.
    std::size_t read(float* out, std::size_t frames);
    bool seek(std::int64_t frame);

private:
    SNDFILE* file_ = nullptr;
    int channels_ = 0;
    int rate_ = 0;
    std::int64_t announcedFrames_ = 0;
    bool seekable_ = false;
    std::vector<int> positions_;
};

// While one exists, the process's stderr goes nowhere: libmpg123 inside
// libsndfile prints notes about damaged MP3 files there, and its handles offer
// no switch for that. Loading is brief and happens on the caller's thread.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

} // namespace spoolwave::audio
