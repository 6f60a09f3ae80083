#include "link_gate.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "link_wire.h"

namespace spoolwave {
namespace {

// Sync decks on one machine are few; more links than this are refused.
constexpr std::size_t kMaxLinks = 64;
// A deck sends its handshake as it connects. A peer that has not after this
// long is not a deck, and is dropped so that it cannot hold a place.
constexpr guint kHandshakeMillis = 1500;
// Peers still in their handshake; a newcomer beyond this drops the oldest.
constexpr std::size_t kMaxHandshaking = 64;
// A well-formed message is far shorter; a peer that buffers more is not a deck.
constexpr std::size_t kMaxPending = 2 * (5 + kMaxLinkNameBytes);

constexpr GIOCondition kReadable = static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR);

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof(address.sun_path) - 1));
    return address;
}

int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_un address = addressOf(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Writes all of data now or fails: both ends drain their sockets at once, so a
// full socket buffer means the other side has stopped reading.
bool sendAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

struct LinkGate::Peer {
    LinkGate* gate = nullptr;
    int outside = -1;  // the sync deck
    int inside = -1;   // our own connection to the toolkit's listener
    unsigned outsideWatch = 0;
    unsigned insideWatch = 0;
    unsigned handshakeDeadline = 0;  // until the handshake is done
    bool handshakeDone = false;
    std::vector<unsigned char> pending;  // from the sync deck, not yet a whole message
};

// The main loop's callbacks; a dropped peer's watches are removed with it.
struct LinkGateWatches {
    static gboolean listener(gint, GIOCondition, gpointer gate) {
        static_cast<LinkGate*>(gate)->acceptPeers();
        return G_SOURCE_CONTINUE;
    }
    static gboolean outside(gint, GIOCondition, gpointer data) {
        LinkGate::Peer& peer = *static_cast<LinkGate::Peer*>(data);
        if (!peer.gate->passOn(peer))
            peer.gate->drop(peer);
        return G_SOURCE_CONTINUE;
    }
    static gboolean inside(gint, GIOCondition, gpointer data) {
        LinkGate::Peer& peer = *static_cast<LinkGate::Peer*>(data);
        if (!peer.gate->relayBack(peer))
            peer.gate->drop(peer);
        return G_SOURCE_CONTINUE;
    }
    static gboolean handshakeLate(gpointer data) {
        LinkGate::Peer& peer = *static_cast<LinkGate::Peer*>(data);
        peer.handshakeDeadline = 0;  // this source ends with the callback
        peer.gate->drop(peer);
        return G_SOURCE_REMOVE;
    }
};

std::unique_ptr<LinkGate> LinkGate::open(const std::string& servicePath, const std::string& toolkitPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    unlink(servicePath.c_str());
    const sockaddr_un address = addressOf(servicePath);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(servicePath.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
        close(fd);
        unlink(servicePath.c_str());
        return nullptr;
    }
    std::unique_ptr<LinkGate> gate(new LinkGate(fd, servicePath, toolkitPath));
    gate->listenWatch_ = g_unix_fd_add(fd, kReadable, &LinkGateWatches::listener, gate.get());
    return gate;
}

LinkGate::LinkGate(int listener, std::string servicePath, std::string toolkitPath)
    : listener_(listener), servicePath_(std::move(servicePath)),
      toolkitPath_(std::move(toolkitPath)) {}

LinkGate::~LinkGate() {
    while (!peers_.empty()) {
        // Hand on what the toolkit already answered (a disconnect) before closing.
        relayBack(*peers_.back());
        drop(*peers_.back());
    }
    g_source_remove(listenWatch_);
    close(listener_);
    unlink(servicePath_.c_str());
}

void LinkGate::acceptPeers() {
    for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (handshakingCount() >= kMaxHandshaking)
            drop(**std::find_if(peers_.begin(), peers_.end(), [](const auto& p) { return !p->handshakeDone; }));
        auto peer = std::make_unique<Peer>();
        peer->gate = this;
        peer->outside = fd;
        peer->outsideWatch = g_unix_fd_add(fd, kReadable, &LinkGateWatches::outside, peer.get());
        peer->handshakeDeadline = g_timeout_add(kHandshakeMillis, &LinkGateWatches::handshakeLate, peer.get());
        peers_.push_back(std::move(peer));
    }
}

// Reads what the sync deck sent and passes on each whole, well-formed message.
// False when the peer has gone or broke the protocol.
bool LinkGate::passOn(Peer& peer) {
    unsigned char buffer[1024];
    const ssize_t got = recv(peer.outside, buffer, sizeof(buffer), 0);
    if (got < 0)
        return errno == EAGAIN || errno == EINTR;
    if (got == 0)
        return false;
    peer.pending.insert(peer.pending.end(), buffer, buffer + got);
    for (;;) {
        const PeerMessageCheck check = checkPeerMessage(peer.pending.data(), peer.pending.size(), peer.handshakeDone);
        if (check.verdict == PeerMessage::Invalid)
            return false;
        if (check.verdict == PeerMessage::Incomplete)
            return peer.pending.size() <= kMaxPending;
        if (!peer.handshakeDone) {
            if (peers_.size() - handshakingCount() >= kMaxLinks)
                return false;
            peer.inside = connectTo(toolkitPath_);
            if (peer.inside < 0)
                return false;
            peer.insideWatch = g_unix_fd_add(peer.inside, kReadable, &LinkGateWatches::inside, &peer);
            peer.handshakeDone = true;
            g_source_remove(peer.handshakeDeadline);
            peer.handshakeDeadline = 0;
        }
        if (!sendAll(peer.inside, peer.pending.data(), check.size))
            return false;
        peer.pending.erase(peer.pending.begin(), peer.pending.begin() + static_cast<std::ptrdiff_t>(check.size));
    }
}

// Hands the toolkit's answers and signals to the sync deck. False once the
// toolkit has closed this link or the sync deck has stopped reading.
bool LinkGate::relayBack(Peer& peer) {
    if (peer.inside < 0)
        return true;
    unsigned char buffer[4096];
    for (;;) {
        const ssize_t got = recv(peer.inside, buffer, sizeof(buffer), 0);
        if (got < 0)
            return errno == EAGAIN || errno == EINTR;
        if (got == 0)
            return false;
        if (!sendAll(peer.outside, buffer, static_cast<std::size_t>(got)))
            return false;
    }
}

std::size_t LinkGate::handshakingCount() const {
    return static_cast<std::size_t>(
        std::count_if(peers_.begin(), peers_.end(), [](const auto& p) { return !p->handshakeDone; }));
}

void LinkGate::drop(Peer& peer) {
    if (peer.outsideWatch != 0)
        g_source_remove(peer.outsideWatch);
    if (peer.insideWatch != 0)
        g_source_remove(peer.insideWatch);
    if (peer.handshakeDeadline != 0)
        g_source_remove(peer.handshakeDeadline);
    close(peer.outside);
    if (peer.inside >= 0)
        close(peer.inside);
    std::erase_if(peers_, [&peer](const std::unique_ptr<Peer>& p) { return p.get() == &peer; });
}

}  // namespace spoolwave
