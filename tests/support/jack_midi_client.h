// A JACK client of the test's own with a MIDI output and a MIDI input: it
// writes an event at a chosen offset of the next period and tells the server
// frame it went out on, and keeps what comes in (a deck's lights) with each
// event's server frame.
#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class JackMidiClient {
public:
    // On the server JACK_DEFAULT_SERVER names.
    JackMidiClient();
    ~JackMidiClient();
    JackMidiClient(const JackMidiClient&) = delete;
    JackMidiClient& operator=(const JackMidiClient&) = delete;

    bool ok() const { return client_ != nullptr; }
    // Patches our output to `port` (a deck's midi_in), and `port` to our input.
    bool sendTo(const std::string& port);
    bool listenTo(const std::string& port);
    // Writes `bytes` (at most 3) at `offset` of the next period; the server
    // frame it is on, or -1 if no period came within the timeout.
    std::int64_t send(const std::vector<std::uint8_t>& bytes, std::uint32_t offset,
                      std::chrono::milliseconds timeout = std::chrono::seconds(2));

    struct Received {
        std::uint32_t frame = 0; // on the server's clock
        std::array<std::uint8_t, 3> bytes{};
    };
    std::vector<Received> received() const;
    int xruns() const { return xruns_.load(std::memory_order_acquire); }
    jack_client_t* client() const { return client_; }

private:
    static int onProcess(jack_nframes_t frames, void* self);
    static int onXrun(void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::array<std::uint8_t, 3> bytes_{};
    std::size_t size_ = 0;
    std::uint32_t offset_ = 0;
    std::atomic<bool> pending_{false};
    std::atomic<std::int64_t> sentFrame_{-1};
    std::array<Received, 4096> received_{};
    std::atomic<std::size_t> receivedCount_{0};
    std::atomic<int> xruns_{0};
};
