#include "ogg_pages.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "file_cursor.h"

namespace spoolwave::audio {

namespace {

// "OggS", version, flags, granule position (8 bytes), serial number (4),
// page sequence number (4), checksum (4), segment count; then one length a segment.
constexpr std::size_t kHeaderBytes = 27;
constexpr unsigned char kBeginsStream = 0x02;

// The first packet of a stream names its codec.
bool namesVorbisOrOpus(const char* packet, std::int64_t bytes) {
    return (bytes >= 7 && std::memcmp(packet, "\x01vorbis", 7) == 0) ||
           (bytes >= 8 && std::memcmp(packet, "OpusHead", 8) == 0);
}

// Moves the cursor to the next page's start at or after where it stands;
// false if there is none.
bool findPage(FileCursor& cursor) {
    static constexpr char kCapture[] = "OggS";
    int matched = 0;
    char byte = 0;
    while (cursor.read(&byte, 1) == 1) {
        matched = byte == kCapture[matched] ? matched + 1 : byte == kCapture[0] ? 1 : 0;
        if (matched == 4) {
            cursor.seek(-4, SEEK_CUR);
            return true;
        }
    }
    return false;
}

} // namespace

bool holdsOneVorbisOrOpusStream(const RegularFile& file) {
    FileCursor cursor(file);
    unsigned char header[kHeaderBytes];
    unsigned char lengths[255];
    for (bool first = true;; first = false) {
        const std::int64_t headerAt = cursor.tell();
        if (cursor.read(header, kHeaderBytes) != static_cast<std::int64_t>(kHeaderBytes))
            return !first; // the end, or a page cut off by it
        if (std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) {
            // Damage between pages is FFmpeg's to skip, as it does.
            cursor.seek(headerAt + 1, SEEK_SET);
            if (first || !findPage(cursor))
                return !first;
            continue;
        }
        // Another stream begins: chained or interleaved.
        if (((header[5] & kBeginsStream) != 0) != first)
            return false;
        const std::size_t segments = header[26];
        if (cursor.read(lengths, segments) != static_cast<std::int64_t>(segments))
            return !first; // cut off here
        std::int64_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += lengths[i];
        const std::int64_t bodyAt = cursor.tell();
        if (first) {
            char packet[8];
            if (!namesVorbisOrOpus(packet, cursor.read(packet, sizeof packet)))
                return false;
        }
        if (bodyAt + body > cursor.size())
            return true; // cut off here
        cursor.seek(bodyAt + body, SEEK_SET);
    }
}

} // namespace spoolwave::audio
