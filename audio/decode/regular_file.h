// A tape's file, opened only when it is a regular file (a symlink to one is
// fine): opening a named pipe would block until some writer came, and a device
// such as /dev/zero never ends. Reads go by position, so several decoders can
// share the descriptor, each at its own place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace spoolwave::audio {

class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // False if `path` is missing, unreadable or not a regular file. Never blocks.
    bool open(const char* path);
    std::int64_t size() const { return size_; }
    // Reads up to `bytes` from `offset`; fewer only at the end. -1 on error.
    std::int64_t readAt(std::int64_t offset, void* out, std::size_t bytes) const;

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

} // namespace spoolwave::audio
