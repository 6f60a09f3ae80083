// A test's own end of OSC over UDP, made with the OSC library in a network
// namespace of the test's: it sends messages (or any bytes) to a port on that
// namespace's loopback and collects what comes back. Not thread-safe but for
// send(), which any thread may call.
#pragma once

#include <lo/lo.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net_namespace.h"

class OscTestClient {
public:
    struct Received {
        std::string path;
        std::vector<std::string> args;  // each argument as text (numbers printed)
    };

    explicit OscTestClient(NetNamespace& ns);
    ~OscTestClient();
    OscTestClient(const OscTestClient&) = delete;
    OscTestClient& operator=(const OscTestClient&) = delete;

    bool ok() const { return server_ != nullptr; }
    int port() const;

    // Sends message to 127.0.0.1:port (it is freed here).
    bool send(int port, const char* path, lo_message message);
    bool sendBytes(int port, const std::string& bytes);

    // Waits for a message at path, running step() between looks; none if
    // none came within the timeout. Messages at other paths are kept.
    std::optional<Received> receive(const std::string& path, std::chrono::milliseconds timeout,
                                    const std::function<void()>& step = {});

private:
    static int collect(const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* self);
    lo_server server_ = nullptr;
    std::vector<Received> received_;
};

// A message with the given arguments, built as liblo's lo_message_add does.
lo_message oscMessage(const char* types, ...);

// An argument as a handler receives it. Arguments lie on 4-byte boundaries,
// and liblo's argument union asks for 8: they are read byte by byte.
int loInt(const lo_arg* arg);
float loFloat(const lo_arg* arg);
const char* loText(const lo_arg* arg);
