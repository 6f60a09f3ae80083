// A PipeWire of a test's or a benchmark's own, headless: a session bus,
// pipewire, wireplumber and pipewire-pulse in a runtime directory of its own,
// with a 44.1 kHz null sink ("ci_null") that drives the graph at a fixed
// quantum. Decks reach it through its PulseAudio service (pulseEnv) or
// through its JACK library (run under pw-jack, with jackEnv). It can be
// killed and started again, as a performer's desktop may do to it.
#pragma once

#include <optional>
#include <string>

#include "child_process.h"

class PrivatePipeWire {
public:
    explicit PrivatePipeWire(int quantum = 1024);
    ~PrivatePipeWire();
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    // Waits until the sink is made, the default, and the graph runs at the
    // rate and quantum asked for.
    bool ready();
    // The server goes away at once (pipewire, wireplumber and pipewire-pulse
    // killed outright); the bus stays.
    void kill();
    // Starts it again; ready() then waits for it.
    void start();

    // For a client of its PulseAudio service.
    EnvChanges pulseEnv() const { return {{"PULSE_SERVER", "unix:" + dir_ + "/pulse/native"}}; }
    // For a client of its JACK library (started under pw-jack).
    EnvChanges jackEnv() const { return {{"PIPEWIRE_RUNTIME_DIR", dir_}, {"JACK_DEFAULT_SERVER", std::nullopt}}; }

private:
    EnvChanges serverEnv() const;

    std::string dir_;
    int quantum_;
    std::optional<ChildProcess> bus_;
    std::optional<ChildProcess> pipewire_;
    std::optional<ChildProcess> wireplumber_;
    std::optional<ChildProcess> pulse_;
};
