// A JACK server of a test's or a benchmark's own, on the dummy driver (no
// sound card needed): a name of its own, started and stopped by its PID.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "child_process.h"

class PrivateJackServer {
public:
    PrivateJackServer(int rate, int periodFrames, const std::string& logPath);
    // Under a name given beforehand, e.g. to a deck started before the server.
    PrivateJackServer(int rate, int periodFrames, const std::string& logPath, std::string name);
    // A server killed outright leaves its entry in JACK's shared registry,
    // which holds eight: it is given time to end by itself.
    ~PrivateJackServer();
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    // Waits until a client can connect, then makes it the server this
    // process's JACK clients, and the processes it starts, use
    // (JACK_DEFAULT_SERVER).
    bool ready(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    pid_t pid() const { return process_.pid(); }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    ChildProcess process_;
};
