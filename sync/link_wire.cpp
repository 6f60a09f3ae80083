/*
 * Judges the first message in a buffer by its code and, where it carries a name, by its length
 * field; the name's bytes are not looked at. Incomplete means try again with more bytes, and
 * Complete gives the size to remove before the next check.
 */
#include "link_wire.h"

#include <cstdint>

namespace spoolwave {
namespace {

// The toolkit's message codes (fixed by its protocol).
constexpr unsigned char kAdviseStart = 4;
constexpr unsigned char kAdviseStop = 7;
constexpr unsigned char kConnect = 10;
constexpr unsigned char kDisconnect = 11;

PeerMessageCheck checkNamed(const unsigned char* data, std::size_t size) {
    if (size < 5)
        return {PeerMessage::Incomplete, 0};
    const std::uint32_t length = std::uint32_t{data[1]} | std::uint32_t{data[2]} << 8 |
                                 std::uint32_t{data[3]} << 16 | std::uint32_t{data[4]} << 24;
    // Tested before waiting for the name, so an outsized length is refused after five bytes. It
    // also keeps 5 + length from wrapping. Length bytes 9, 0, 0, 0 make a message of 14 bytes.
    if (length > kMaxLinkNameBytes)
        return {PeerMessage::Invalid, 0};
    if (size < 5 + length)
        return {PeerMessage::Incomplete, 0};
    return {PeerMessage::Complete, 5 + length};
}

}  // namespace

PeerMessageCheck checkPeerMessage(const unsigned char* data, std::size_t size, bool handshakeDone) {
    if (size == 0)
        return {PeerMessage::Incomplete, 0};
    const unsigned char code = data[0];
    if (!handshakeDone)
        return code == kConnect ? checkNamed(data, size) : PeerMessageCheck{PeerMessage::Invalid, 0};
    switch (code) {
    case kAdviseStart:
    case kAdviseStop:
        return checkNamed(data, size);
    case kDisconnect:
        return {PeerMessage::Complete, 1};
    default:
        return {PeerMessage::Invalid, 0};
    }
}

}  // namespace spoolwave
