// Records what a JACK server's graph carries from the decks: a client of the
// test's own with a left and a right input, patched to the output ports of
// every client whose name starts with "Spool Wave" (left to left, right to
// right; several decks add up, as on a sink). What the graph carries at frame
// F reaches the speakers at F plus the playback ports' latency.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "heard_recording.h"

// Makes the JACK server scripts/env.sh started for the tests (named in
// SPOOLWAVE_TEST_JACK) the one this process's JACK clients use, through
// JACK_DEFAULT_SERVER; false if none was started.
bool useTestJackServer();

// CLOCK_MONOTONIC minus JACK's clock, in ns, read as closely as the clocks
// allow; needs a JACK client open in this process.
std::int64_t monotonicMinusJackNs();

class JackRecording final : public HeardRecording {
public:
    // On the server JACK_DEFAULT_SERVER names; up to `maxSeconds` are kept.
    explicit JackRecording(double maxSeconds = 60.0);
    ~JackRecording() override;
    JackRecording(const JackRecording&) = delete;
    JackRecording& operator=(const JackRecording&) = delete;

    bool ok() const override { return ok_; }
    // Recorded frames that have also left the speakers.
    std::size_t frames() const override;
    std::vector<std::int16_t> stop() override;
    int rate() const override { return rate_; }
    // A frame already recorded (as frames() counts them), while recording goes on.
    std::int16_t sampleAt(std::size_t frame, int side) const;
    int xruns() const override { return xruns_.load(std::memory_order_acquire); }

    // Patches in the decks' ports that appeared since it started; true once
    // both its inputs are patched to something.
    bool connectDecks();
    // Patches in another client's output port, on one side (0 left, 1 right).
    bool connectPort(const std::string& port, int side);
    jack_client_t* client() const { return client_; }
    // When a recorded frame leaves the speakers, in JACK's microseconds, by
    // the server's clock for the period it passed through the graph in (its
    // frame time plus the playback latency). After stop.
    double heardUs(std::size_t frame) const;
    // A recorded frame on the server's frame clock (unwrapped, from the first
    // period's): the cycles the server skipped the recording in lie between
    // recorded frames. After stop.
    std::int64_t serverFrame(std::size_t frame) const;
    // A recorded frame on the server's frame clock itself (it wraps at 2^32).
    std::uint32_t clockFrame(std::size_t frame) const;
    // Server frames skipped between the recorded frames `from` and `to` (cycles
    // the whole graph missed, this client with it). After stop.
    std::int64_t skippedBetween(std::size_t from, std::size_t to) const;
    // Frames from the graph to the speakers (the physical playback ports' latency).
    std::uint32_t playbackLatency() const { return playbackLatency_; }
    // The server's frames per period when the recording began.
    std::uint32_t periodFrames() const { return periodFrames_; }

private:
    bool attach(double maxSeconds);
    static int onProcess(jack_nframes_t frames, void* self);
    static int onXrun(void* self);

    bool ok_ = false;
    jack_client_t* client_ = nullptr;
    jack_port_t* inputs_[2] = {nullptr, nullptr};
    int rate_ = 0;
    std::uint32_t playbackLatency_ = 0;
    std::uint32_t periodFrames_ = 0;
    std::vector<std::int16_t> samples_; // allocated up front; the callback fills it
    std::atomic<std::size_t> recorded_{0};
    // Each period: its first recorded frame, and the server's clock for it.
    struct Period {
        std::size_t frame = 0;
        jack_nframes_t frameTime = 0;
        jack_time_t firstUs = 0;
        jack_time_t nextUs = 0;
        jack_nframes_t frames = 0;
    };
    std::vector<Period> periods_; // allocated up front too
    std::atomic<std::size_t> periodCount_{0};
    std::atomic<int> xruns_{0};
};
