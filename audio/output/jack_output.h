// How the mix reaches a JACK server (jackd2, or PipeWire's JACK service): a
// client with a left and a right output port, connected to the system's
// playback ports when it starts, whose process callback renders the mixer
// straight into the ports. When each block is heard comes from the server's
// frame clock, so every client of one server maps a moment to the same frame.
//
// With MIDI control it also has a MIDI input, `midi_in`, whose events the
// callback reads at their frames (midi_period.h), and a MIDI output,
// `midi_out`, that lights the controller's pads.
//
// It never starts a server: open() fails at once when none runs.
#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output.h"

namespace spoolwave::audio {

class MidiControl;

class JackOutput final : public Output {
public:
    // name: the client's name on the server, which numbers it if it is taken.
    // midi: MIDI control, whose ports are registered only with it.
    explicit JackOutput(std::string name = kOutputName, MidiControl* midi = nullptr)
        : wantedName_(std::move(name)), midi_(midi) {}
    ~JackOutput() override;
    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;

    // The rate is the server's, whatever was asked.
    bool open(int rate) override;
    // The buffer and period are the server's period; what is asked is ignored.
    bool start(Mixer& mixer, int bufferMs, int periodMs) override;
    void stop() override;
    bool setBuffer(int) override { return !failed(); }

    int rate() const override { return rate_; }
    int bufferMs() const override { return periodMs(); }
    int periodMs() const override;
    int minimumBufferMs() const override { return periodMs(); }
    bool failed() const override { return failed_.load(std::memory_order_acquire); }
    // Xruns the server reported since the client started, or, where it
    // reported fewer (PipeWire's JACK reports none for a late client), the
    // periods the client's frame clock skipped.
    std::uint64_t underruns() const override {
        return std::max(xruns_.load(std::memory_order_relaxed), skipped_.load(std::memory_order_relaxed));
    }

    // The name the server gave the client (unique among its clients).
    const std::string& clientName() const { return name_; }
    // Frames per period, as the server runs now.
    std::uint32_t periodFrames() const { return period_.load(std::memory_order_relaxed); }

private:
    static int onProcess(jack_nframes_t frames, void* self);
    static int onBufferSize(jack_nframes_t frames, void* self);
    static int onXrun(void* self);
    static void onLatency(jack_latency_callback_mode_t mode, void* self);
    static void onShutdown(jack_status_t code, const char* reason, void* self);
    static void onConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self);
    static void onPlainShutdown(void* self);

    // When this period's first frame is heard; `serverFrame` is set to its
    // frame on the server's clock, or -1 if the server did not say.
    std::int64_t heardNs_RT(jack_nframes_t frames, std::int64_t& serverFrame);
    std::int64_t monotonicOffsetNs_RT();
    void readLatency();
    void connectToPlayback();
    // Renders [from, to) of the period into the ports.
    void render_RT(float* left, float* right, std::size_t from, std::size_t to, std::int64_t heardNs,
                   std::int64_t serverFrame);

    jack_client_t* client_ = nullptr;
    std::array<jack_port_t*, 2> ports_{};
    Mixer* mixer_ = nullptr;
    std::string wantedName_;
    MidiControl* midi_ = nullptr;
    jack_port_t* midiIn_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    std::string name_;
    int rate_ = 0;
    std::vector<float> interleaved_; // the largest period JACK allows, allocated at start
    std::atomic<std::uint32_t> period_{0};
    std::atomic<std::uint32_t> latency_{0};
    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> xruns_{0};
    std::atomic<std::uint64_t> skipped_{0};
    std::int64_t nextFrame_ = -1; // the server frame the next period should begin on; callback only
    std::int64_t offsetNs_ = 0; // CLOCK_MONOTONIC minus JACK's clock; callback only
    bool offsetKnown_ = false;
};

} // namespace spoolwave::audio
