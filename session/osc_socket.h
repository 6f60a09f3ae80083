// A UDP socket that speaks OSC: its own reader thread decodes each datagram
// (with the OSC library's decoder) and hands it on; sending may happen from
// any thread. The socket is made in the calling thread's network namespace.
#pragma once

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "osc_message.h"

namespace spoolwave {

// Where a datagram came from, or where one goes.
struct OscPeer {
    sockaddr_storage address{};
    socklen_t length = 0;
};

class OscSocket {
public:
    using OnMessage = std::function<void(OscMessage&& message, const OscPeer& from)>;
    // A datagram that is no OSC message the deck reads (bundles included).
    using OnGarbage = std::function<void(const std::string& why)>;

    // Bound to host (a name or a numeric address; "" for every address of
    // the family) and port (0: any free one). Null, with why, if it cannot be.
    static std::unique_ptr<OscSocket> bind(const std::string& host, int port, int family, std::string* error);
    // Stops and joins the reader before the socket closes.
    ~OscSocket();
    OscSocket(const OscSocket&) = delete;
    OscSocket& operator=(const OscSocket&) = delete;

    int port() const;
    // Starts the reader thread; the callbacks run on it.
    void listen(OnMessage onMessage, OnGarbage onGarbage);
    bool send(const OscPeer& to, const OscMessage& message);

    // The address of host:port for send; none if it does not resolve.
    static std::optional<OscPeer> resolve(const std::string& host, const std::string& port);

private:
    OscSocket(int fd, int wake);
    void read();

    int fd_ = -1;
    int wake_ = -1;  // an eventfd that ends the reader
    OnMessage onMessage_;
    OnGarbage onGarbage_;
    std::thread reader_;
};

}  // namespace spoolwave
