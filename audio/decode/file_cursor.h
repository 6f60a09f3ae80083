// A decoder's place in a tape's file, read through a buffer of its own:
// decoders ask for a few hundred bytes at a time, and a system call for each
// would cost more than decoding them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "regular_file.h"

namespace spoolwave::audio {

class FileCursor {
public:
    explicit FileCursor(const RegularFile& file) : file_(file) {}

    std::int64_t size() const { return file_.size(); }
    std::int64_t tell() const { return position_; }
    // Reads up to `bytes`; fewer only at the end. -1 on error.
    std::int64_t read(void* out, std::size_t bytes);
    // Moves as lseek does; returns the new place, or -1 before the start.
    std::int64_t seek(std::int64_t offset, int whence);

private:
    const RegularFile& file_;
    std::int64_t position_ = 0;
    std::vector<char> buffer_;
    std::int64_t bufferStart_ = 0; // where buffer_ was read from
    std::size_t buffered_ = 0;     // bytes of buffer_ that hold the file
};

} // namespace spoolwave::audio
