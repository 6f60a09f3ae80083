// A PulseAudio server of a test's own, with one null sink ("ci_null") whose
// monitor a MonitorRecording records: what it hears is only what this test's
// decks play, so tests that listen need not wait for each other.
#pragma once

#include <optional>
#include <string>

#include "child_process.h"

class PrivateSoundServer {
public:
    // Listening at `socket` if given (a path), else in a directory of its own.
    explicit PrivateSoundServer(const std::string& socket = {});
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Waits until it answers; then this process's sound clients, and the
    // processes it starts, use it (PULSE_SERVER).
    bool ready();
    EnvChanges env() const { return {{"PULSE_SERVER", address_}}; }

private:
    std::string dir_;
    std::string address_;
    std::optional<ChildProcess> daemon_;
};

// One private server for the rest of this test process, made the one it and
// its children use; false if it did not come up.
bool usePrivateSoundServer();
