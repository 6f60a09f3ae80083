/*
 * Serves small sequential reads from a 64 KiB window of the file and lets large ones bypass it.
 * The position is kept apart from the window, so a seek changes only a number and the next read
 * finds out whether the window still covers that place.
 */
#include "file_cursor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace spoolwave::audio {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

} // namespace

std::int64_t FileCursor::read(void* out, std::size_t bytes) {
    auto* into = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < bytes) {
        const std::int64_t offset = position_ - bufferStart_;
        if (offset >= 0 && offset < static_cast<std::int64_t>(buffered_)) {
            // A 200-byte read with 100 bytes left in the window copies those, then goes round
            // again to refill for the rest.
            const std::size_t take = std::min(bytes - done, buffered_ - static_cast<std::size_t>(offset));
            std::memcpy(into + done, buffer_.data() + offset, take);
            done += take;
            position_ += static_cast<std::int64_t>(take);
            continue;
        }
        // Large reads (whole stretches of PCM) go straight to their place.
        if (bytes - done >= kBufferBytes) {
            const std::int64_t got = file_.readAt(position_, into + done, bytes - done);
            if (got < 0)
                return -1;
            done += static_cast<std::size_t>(got);
            position_ += got;
            break;
        }
        buffer_.resize(kBufferBytes);
        const std::int64_t got = file_.readAt(position_, buffer_.data(), kBufferBytes);
        if (got < 0)
            return -1;
        bufferStart_ = position_;
        buffered_ = static_cast<std::size_t>(got);
        if (got == 0)
            break;
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t FileCursor::seek(std::int64_t offset, int whence) {
    const std::int64_t base = whence == SEEK_CUR ? position_ : whence == SEEK_END ? file_.size() : 0;
    // Written so that neither test can overflow. A place past the end is accepted, and a read
    // there returns 0.
    if (offset < -base || offset > INT64_MAX - base)
        return -1;
    position_ = base + offset;
    return position_;
}

} // namespace spoolwave::audio
