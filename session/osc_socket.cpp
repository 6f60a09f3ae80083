/*
 * Carries OSC messages over one UDP socket. bind makes the socket and the eventfd that wakes the
 * reader, listen starts the thread, and read then waits on both, decodes each datagram and passes
 * the result to one of two callbacks on that thread. send encodes and transmits on the calling
 * thread through the same socket, so replies leave from the port that peers wrote to. The threads
 * share no lock: the callbacks are set before the reader starts.
 */
#include "osc_socket.h"

#include <lo/lo.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace spoolwave {
namespace {

// Larger than any datagram UDP carries: a longer one is cut, and told apart.
constexpr std::size_t kLargestDatagram = 65536;

// An argument's value. The OSC library's argument union asks for 8-byte
// alignment, which arguments in a message (on 4-byte boundaries) need not
// have: the bytes are copied out rather than read through the union.
template <typename T>
T argument(const lo_arg* arg) {
    T value;
    std::memcpy(&value, arg, sizeof value);
    return value;
}

std::optional<OscMessage> decode(char* data, std::size_t size, std::string* why) {
    if (size >= 8 && std::memcmp(data, "#bundle", 8) == 0) {
        *why = "an OSC bundle (the deck takes single messages)";
        return std::nullopt;
    }
    int result = 0;
    lo_message decoded = lo_message_deserialise(data, size, &result);
    if (decoded == nullptr) {
        *why = "not an OSC message";
        return std::nullopt;
    }
    OscMessage message;
    message.path = lo_get_path(data, static_cast<ssize_t>(size));
    const char* types = lo_message_get_types(decoded);
    lo_arg** argv = lo_message_get_argv(decoded);
    const int count = lo_message_get_argc(decoded);
    for (int i = 0; i < count; ++i) {
        switch (types[i]) {
        case LO_INT32: message.args.emplace_back(argument<std::int32_t>(argv[i])); break;
        case LO_INT64: message.args.emplace_back(argument<std::int64_t>(argv[i])); break;
        case LO_FLOAT: message.args.emplace_back(argument<float>(argv[i])); break;
        case LO_DOUBLE: message.args.emplace_back(argument<double>(argv[i])); break;
        case LO_STRING:
        case LO_SYMBOL: message.args.emplace_back(std::string(reinterpret_cast<const char*>(argv[i]))); break;
        // Still added, as an empty value, so that the count and positions stay those of the
        // message: a "/deck/state" that carries a blob has one argument and is refused.
        default: message.args.emplace_back(std::monostate{}); break;
        }
    }
    // argv points into decoded, so this waits until the arguments have been copied out.
    lo_message_free(decoded);
    return message;
}

lo_message encode(const OscMessage& message) {
    lo_message encoded = lo_message_new();
    for (const OscArg& arg : message.args) {
        if (const auto* i = std::get_if<std::int32_t>(&arg))
            lo_message_add_int32(encoded, *i);
        else if (const auto* h = std::get_if<std::int64_t>(&arg))
            lo_message_add_int64(encoded, *h);
        else if (const auto* f = std::get_if<float>(&arg))
            lo_message_add_float(encoded, *f);
        else if (const auto* d = std::get_if<double>(&arg))
            lo_message_add_double(encoded, *d);
        else if (const auto* s = std::get_if<std::string>(&arg))
            lo_message_add_string(encoded, s->c_str());
        else
            lo_message_add_nil(encoded);
    }
    return encoded;
}

}  // namespace

std::unique_ptr<OscSocket> OscSocket::bind(const std::string& host, int port, int family, std::string* error) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    // With a null host, AI_PASSIVE yields the wildcard address; AI_NUMERICSERV keeps the port from
    // being looked up as a service name.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int failed = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found)) {
        *error = "cannot find " + host + ": " + gai_strerror(failed);
        return nullptr;
    }
    // Only the first address found is tried. From here on a failure must close what has been
    // opened, as no OscSocket owns the descriptors until the last line.
    const int fd = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, found->ai_addr, found->ai_addrlen) != 0) {
        *error = "cannot listen on " + (host.empty() ? std::string("port") : host + " port") + " " + service + ": " +
                 std::strerror(errno);
        if (fd >= 0)
            close(fd);
        freeaddrinfo(found);
        return nullptr;
    }
    freeaddrinfo(found);
    const int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        *error = std::string("cannot make the reader's wake-up: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<OscSocket>(new OscSocket(fd, wake));
}

OscSocket::OscSocket(int fd, int wake) : fd_(fd), wake_(wake) {}

OscSocket::~OscSocket() {
    // The count is never read back, so the eventfd stays readable and the reader sees it even if
    // it is busy in a callback now. The join waits for that callback, so the destructor must not
    // run on the reader thread, which cannot join itself.
    const std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) != sizeof one)
        std::abort();  // the reader could never be stopped
    if (reader_.joinable())
        reader_.join();
    close(wake_);
    close(fd_);
}

// Asks the kernel, so a socket bound with port 0 reports the port it was given. A result of 0
// means the address could not be read.
int OscSocket::port() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

void OscSocket::listen(OnMessage onMessage, OnGarbage onGarbage) {
    // The callbacks go in before the thread starts, because read uses them without a lock. Call
    // this once: assigning over a running std::thread ends the program.
    onMessage_ = std::move(onMessage);
    onGarbage_ = std::move(onGarbage);
    reader_ = std::thread([this] { read(); });
}

void OscSocket::read() {
    std::vector<char> buffer(kLargestDatagram);
    pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stopping comes before reading, so datagrams still queued at that point are dropped.
        if (watched[1].revents != 0)
            return;
        OscPeer from;
        from.length = sizeof from.address;
        // MSG_TRUNC makes recvfrom return the datagram's full length even when it was cut, which
        // the size check below relies on. MSG_DONTWAIT keeps the reader from blocking here, out of
        // reach of the wake-up, if poll reported data that is gone by now.
        const ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from.address), &from.length);
        if (got < 0)
            continue;
        std::string why;
        if (static_cast<std::size_t>(got) > buffer.size()) {
            onGarbage_("a datagram too long to be an OSC message the deck reads");
        } else if (auto message = decode(buffer.data(), static_cast<std::size_t>(got), &why)) {
            onMessage_(std::move(*message), from);
        } else {
            onGarbage_(why);
        }
    }
}

bool OscSocket::send(const OscPeer& to, const OscMessage& message) {
    lo_message encoded = encode(message);
    std::size_t length = 0;
    void* data = lo_message_serialise(encoded, message.path.c_str(), nullptr, &length);
    lo_message_free(encoded);
    if (data == nullptr)
        return false;
    // Does not wait for room in the send buffer: when it is full the result is false and the
    // message is not tried again.
    const ssize_t sent =
        sendto(fd_, data, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to.address), to.length);
    std::free(data);
    return sent == static_cast<ssize_t>(length);
}

std::optional<OscPeer> OscSocket::resolve(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return std::nullopt;
    OscPeer peer;
    std::memcpy(&peer.address, found->ai_addr, found->ai_addrlen);
    peer.length = found->ai_addrlen;
    freeaddrinfo(found);
    return peer;
}

}  // namespace spoolwave
