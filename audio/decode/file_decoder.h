// How a file becomes PCM. libsndfile recognises the file and decodes WAV,
// AIFF and FLAC; MP3 goes to libmpg123 itself, which finds the real end of a
// file whose first frame tells no length and honours the encoder's gapless
// tag; Ogg Vorbis and Opus of one logical stream go to FFmpeg's decoders,
// much faster than libvorbis and libopus (libsndfile keeps chained files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "regular_file.h"

namespace spoolwave::audio {

class FileDecoder {
public:
    virtual ~FileDecoder() = default;

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    // What the file claims; a broken file may claim anything (even INT64_MAX).
    std::int64_t announcedFrames() const { return announcedFrames_; }
    bool seekable() const { return seekable_; }
    // Where each channel sits (libsndfile's SF_CHANNEL_MAP_* values): as the
    // file names them, else the container's usual order for up to eight
    // channels; empty for one or two channels or when nothing is known.
    const std::vector<int>& channelPositions() const { return positions_; }
    // The file holds 8- or 16-bit integer samples, which readExact() yields
    // as they are (8-bit ones shifted up), without a trip through float.
    bool exact16() const { return exact16_; }
    // A lossy codec: what it decodes right after a seek needs the frames
    // before it to settle, so a stretch that starts there decodes a lead-in first.
    bool needsLeadIn() const { return needsLeadIn_; }

    // Decodes up to `frames` frames into `out` (frames * channels() values).
    // Returns how many; 0 at the end or when the rest cannot be decoded.
    virtual std::size_t read(float* out, std::size_t frames) = 0;
    // The same as 16-bit integers; only when exact16().
    virtual std::size_t readExact(std::int16_t* out, std::size_t frames) = 0;
    virtual bool seek(std::int64_t frame) = 0;
    // A decoder of the same file at its start, for decoding another stretch at once.
    virtual std::unique_ptr<FileDecoder> another() const = 0;

protected:
    int channels_ = 0;
    int rate_ = 0;
    std::int64_t announcedFrames_ = 0;
    bool seekable_ = false;
    std::vector<int> positions_;
    bool exact16_ = false;
    bool needsLeadIn_ = false;
};

// The decoder for a file, or nullptr if no format recognises it.
std::unique_ptr<FileDecoder> openDecoder(const RegularFile& file);

} // namespace spoolwave::audio
