// Files libsndfile decodes, read through a FileCursor so that a second
// decoder of the same file keeps a place of its own.
#pragma once

#include <memory>

#include "file_cursor.h"
#include "file_decoder.h"

typedef struct sf_private_tag SNDFILE;

namespace spoolwave::audio {

class SndfileDecoder final : public FileDecoder {
public:
    // nullptr if no format libsndfile knows recognises the file.
    static std::unique_ptr<SndfileDecoder> open(const RegularFile& file);
    ~SndfileDecoder() override;

    // libsndfile's SF_FORMAT_* value.
    int format() const { return format_; }

    std::size_t read(float* out, std::size_t frames) override;
    std::size_t readExact(std::int16_t* out, std::size_t frames) override;
    bool seek(std::int64_t frame) override;
    std::unique_ptr<FileDecoder> another() const override;

private:
    explicit SndfileDecoder(const RegularFile& file) : file_(file), cursor_(file) {}

    const RegularFile& file_;
    FileCursor cursor_;
    SNDFILE* sndfile_ = nullptr;
    int format_ = 0;
};

} // namespace spoolwave::audio
