/*
 * Exchanges OSC messages with a deck through one liblo server that has no thread of its own.
 * Messages are sent from that server's socket, so answers come back to it, and they are read only
 * while receive() runs: it drains the socket, collect() turns each message into text in received_,
 * and receive() then picks the one wanted. The lo functions at the end build messages and read
 * handler arguments.
 */
#include "osc_test_client.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "wait.h"

OscTestClient::OscTestClient(NetNamespace& ns) {
    ns.runInside([this] { server_ = lo_server_new_with_proto(nullptr, LO_UDP, nullptr); });
    if (server_ != nullptr)
        lo_server_add_method(server_, nullptr, nullptr, &OscTestClient::collect, this);
}

OscTestClient::~OscTestClient() {
    if (server_ != nullptr)
        lo_server_free(server_);
}

int OscTestClient::port() const { return lo_server_get_port(server_); }

bool OscTestClient::send(int port, const char* path, lo_message message) {
    lo_address to = lo_address_new("127.0.0.1", std::to_string(port).c_str());
    const int sent = lo_send_message_from(to, server_, path, message);
    lo_address_free(to);
    lo_message_free(message);
    return sent > 0;
}

// Bypasses liblo's message building, so that malformed packets can be sent too, still from the
// same socket.
bool OscTestClient::sendBytes(int port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sendto(lo_server_get_socket_fd(server_), bytes.data(), bytes.size(), 0,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to) == static_cast<ssize_t>(bytes.size());
}

// Empties the socket before searching, then takes the oldest message at path out of received_. A
// second call therefore returns the next one, and a message that arrived during an earlier wait is
// found at once.
std::optional<OscTestClient::Received> OscTestClient::receive(const std::string& path,
                                                              std::chrono::milliseconds timeout,
                                                              const std::function<void()>& step) {
    std::optional<Received> found;
    waitFor([&] {
        while (lo_server_recv_noblock(server_, 0) > 0) {
        }
        for (auto it = received_.begin(); it != received_.end(); ++it)
            if (it->path == path) {
                found = *it;
                received_.erase(it);
                return true;
            }
        return false;
    }, timeout, step);
    return found;
}

// Numbers go through std::to_string, so a float 0.5 becomes "0.500000". An argument of another
// type is stored as its type letter, which keeps later arguments at their positions.
int OscTestClient::collect(const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* self) {
    Received message{path, {}};
    for (int i = 0; i < argc; ++i) {
        switch (types[i]) {
        case LO_STRING:
        case LO_SYMBOL: message.args.push_back(loText(argv[i])); break;
        case LO_INT32: message.args.push_back(std::to_string(loInt(argv[i]))); break;
        case LO_FLOAT: message.args.push_back(std::to_string(loFloat(argv[i]))); break;
        default: message.args.push_back(std::string(1, types[i])); break;
        }
    }
    static_cast<OscTestClient*>(self)->received_.push_back(std::move(message));
    return 0;
}

lo_message oscMessage(const char* types, ...) {
    lo_message message = lo_message_new();
    va_list args;
    va_start(args, types);
    for (const char* t = types; *t != '\0'; ++t) {
        switch (*t) {
        case 'i': lo_message_add_int32(message, va_arg(args, int)); break;
        // A float passed through "..." arrives as a double, so it has to be fetched as one.
        case 'f': lo_message_add_float(message, static_cast<float>(va_arg(args, double))); break;
        case 's': lo_message_add_string(message, va_arg(args, const char*)); break;
        default: break;
        }
    }
    va_end(args);
    return message;
}

int loInt(const lo_arg* arg) {
    std::int32_t value;
    std::memcpy(&value, arg, sizeof value);
    return value;
}

float loFloat(const lo_arg* arg) {
    float value;
    std::memcpy(&value, arg, sizeof value);
    return value;
}

// Points into the message itself, so copy the text if it must outlast the handler.
const char* loText(const lo_arg* arg) { return reinterpret_cast<const char*>(arg); }
