// What a sync deck may send to a master, in the toolkit's IPC framing: a code
// byte, then for a handshake or an advise-loop start or stop one name (a 32-bit
// little-endian length and that many bytes). Anything else ends the link.
#pragma once

#include <cstddef>

namespace spoolwave {

// Topics and items are short names; a longer length is garbage, not a name.
inline constexpr std::size_t kMaxLinkNameBytes = 256;

enum class PeerMessage { Complete, Incomplete, Invalid };

struct PeerMessageCheck {
    PeerMessage verdict;
    std::size_t size;  // bytes of the first message when Complete
};

// Checks the first message in data. Before the handshake only the handshake is
// allowed; after it only advise-loop start, stop and disconnect.
PeerMessageCheck checkPeerMessage(const unsigned char* data, std::size_t size, bool handshakeDone);

}  // namespace spoolwave
