// MP3 (and MPEG layers I and II) through libmpg123 itself. libsndfile's own
// use of it stops where the first frame's estimate of the length says, which
// cuts a VBR file without an info tag short; here a file without the tag is
// scanned for its exact length first, and decoding goes on to its real end.
#pragma once

#include <memory>

#include "file_cursor.h"
#include "file_decoder.h"

typedef struct mpg123_handle_struct mpg123_handle;

namespace spoolwave::audio {

class Mp3Decoder final : public FileDecoder {
public:
    // nullptr if libmpg123 finds no frame it can decode.
    static std::unique_ptr<Mp3Decoder> open(const RegularFile& file);
    ~Mp3Decoder() override;

    std::size_t read(float* out, std::size_t frames) override;
    std::size_t readExact(std::int16_t* out, std::size_t frames) override;
    bool seek(std::int64_t frame) override;
    std::unique_ptr<FileDecoder> another() const override;

private:
    explicit Mp3Decoder(const RegularFile& file) : file_(file), cursor_(file) {}

    const RegularFile& file_;
    FileCursor cursor_;
    mpg123_handle* handle_ = nullptr;
};

} // namespace spoolwave::audio
