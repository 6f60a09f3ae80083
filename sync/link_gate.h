// Stands in front of a master's toolkit server. Sync decks connect to the
// service socket; the gate passes on to the toolkit only well-formed messages
// (see link_wire.h) and relays the toolkit's answers back unchanged. The
// toolkit's parser blocks for, and allocates, whatever a length field says, so
// it must never read a peer's bytes first-hand. A peer that has not completed
// its handshake soon after connecting is dropped, so that idle connections
// cannot take the places of sync decks. Runs on the GUI thread's main loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace spoolwave {

class LinkGate {
public:
    // Listens on servicePath (replacing a stale socket file) and relays each
    // peer to the toolkit's listener at toolkitPath. Null on failure.
    static std::unique_ptr<LinkGate> open(const std::string& servicePath, const std::string& toolkitPath);
    // Closes every peer and the service socket, and removes its file.
    ~LinkGate();
    LinkGate(const LinkGate&) = delete;
    LinkGate& operator=(const LinkGate&) = delete;

private:
    struct Peer;
    friend struct LinkGateWatches;

    LinkGate(int listener, std::string servicePath, std::string toolkitPath);
    void acceptPeers();
    bool passOn(Peer& peer);
    bool relayBack(Peer& peer);
    void drop(Peer& peer);
    std::size_t handshakingCount() const;

    int listener_;
    unsigned listenWatch_ = 0;
    std::string servicePath_;
    std::string toolkitPath_;
    std::vector<std::unique_ptr<Peer>> peers_;
};

}  // namespace spoolwave
