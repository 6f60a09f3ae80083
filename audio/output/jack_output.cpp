#include "jack_output.h"

#include <algorithm>
#include <cmath>

#include "clock.h"
#include "jack_midi_buffers.h"
#include "mixer.h"

namespace spoolwave::audio {

namespace {

// JACK's largest period: the callback renders through a buffer this size, so
// a change of period never needs memory in the callback.
constexpr std::size_t kMaxPeriodFrames = 8192;

// libjack prints to stderr when no server runs; the layer fails quietly instead.
void quiet(const char*) {}

} // namespace

JackOutput::~JackOutput() { stop(); }

int JackOutput::periodMs() const {
    if (rate_ <= 0)
        return 0;
    const auto frames = static_cast<std::int64_t>(period_.load(std::memory_order_relaxed));
    return static_cast<int>((frames * 1000 + rate_ - 1) / rate_);
}

bool JackOutput::open(int) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    // Never start a server: an open JACK graph is the performer's choice.
    client_ = jack_client_open(wantedName_.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr)
        return false;
    name_ = jack_get_client_name(client_);
    rate_ = static_cast<int>(jack_get_sample_rate(client_));
    period_.store(jack_get_buffer_size(client_), std::memory_order_relaxed);
    ports_[0] = jack_port_register(client_, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ports_[1] = jack_port_register(client_, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (midi_ != nullptr) {
        midiIn_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        midiOut_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    }
    if (rate_ <= 0 || ports_[0] == nullptr || ports_[1] == nullptr ||
        (midi_ != nullptr && (midiIn_ == nullptr || midiOut_ == nullptr)) ||
        jack_set_process_callback(client_, onProcess, this) != 0 ||
        jack_set_buffer_size_callback(client_, onBufferSize, this) != 0 ||
        jack_set_xrun_callback(client_, onXrun, this) != 0 ||
        jack_set_latency_callback(client_, onLatency, this) != 0 ||
        (midi_ != nullptr && jack_set_port_connect_callback(client_, onConnect, this) != 0)) {
        stop();
        return false;
    }
    // jackd calls the one with its reason, PipeWire's JACK only the plain one.
    jack_on_info_shutdown(client_, onShutdown, this);
    jack_on_shutdown(client_, onPlainShutdown, this);
    return true;
}

bool JackOutput::start(Mixer& mixer, int, int) {
    if (client_ == nullptr || failed())
        return false;
    mixer_ = &mixer;
    interleaved_.assign(2 * kMaxPeriodFrames, 0.0f);
    if (jack_activate(client_) != 0) {
        stop();
        return false;
    }
    connectToPlayback();
    readLatency();
    return true;
}

// As JACK applications usually do: left and right to the first two physical
// playback ports (a single one takes both). Any patchbay may change it later.
void JackOutput::connectToPlayback() {
    const char** playback =
        jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (playback == nullptr)
        return;
    if (playback[0] != nullptr) {
        const char* right = playback[1] != nullptr ? playback[1] : playback[0];
        jack_connect(client_, jack_port_name(ports_[0]), playback[0]);
        jack_connect(client_, jack_port_name(ports_[1]), right);
    }
    jack_free(playback);
}

void JackOutput::stop() {
    if (client_ == nullptr)
        return;
    // Closing deactivates first: once it returns the callback never runs again.
    jack_client_close(client_);
    client_ = nullptr;
    ports_ = {};
    midiIn_ = nullptr;
    midiOut_ = nullptr;
    mixer_ = nullptr;
}

int JackOutput::onBufferSize(jack_nframes_t frames, void* self) {
    static_cast<JackOutput*>(self)->period_.store(frames, std::memory_order_relaxed);
    return 0;
}

int JackOutput::onXrun(void* self) {
    static_cast<JackOutput*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void JackOutput::onLatency(jack_latency_callback_mode_t mode, void* self) {
    if (mode == JackPlaybackLatency)
        static_cast<JackOutput*>(self)->readLatency();
}

// The server stopped, or dropped this client: the deck falls quiet.
void JackOutput::onShutdown(jack_status_t, const char*, void* self) {
    static_cast<JackOutput*>(self)->failed_.store(true, std::memory_order_release);
}

void JackOutput::onPlainShutdown(void* self) { onShutdown(JackFailure, nullptr, self); }

// How long a frame written now waits until it leaves the playback ports the
// outputs are patched to (the longer path if the two differ).
void JackOutput::readLatency() {
    jack_latency_range_t left{};
    jack_latency_range_t right{};
    jack_port_get_latency_range(ports_[0], JackPlaybackLatency, &left);
    jack_port_get_latency_range(ports_[1], JackPlaybackLatency, &right);
    latency_.store(std::max(left.max, right.max), std::memory_order_relaxed);
}

// CLOCK_MONOTONIC minus JACK's own clock (jackd2 reads CLOCK_MONOTONIC_RAW,
// PipeWire CLOCK_MONOTONIC), read afresh each period so the two may drift.
// JACK's microseconds are taken as their middle.
std::int64_t JackOutput::monotonicOffsetNs_RT() {
    const ClocksTogether both =
        readTogether(monotonicNs, [] { return static_cast<std::int64_t>(jack_get_time()) * 1000 + 500; });
    if (both.gapNs <= kClocksTightNs || !offsetKnown_) {
        offsetNs_ = both.firstNs - both.secondNs;
        offsetKnown_ = true;
    }
    return offsetNs_;
}

// When the first frame of this period is heard: the server's estimate of the
// time at the period's first frame, plus the playback latency at the rate the
// server's clock is running. Every client of the server reads the same cycle
// times, so they agree on it.
std::int64_t JackOutput::heardNs_RT(jack_nframes_t frames, std::int64_t& serverFrame) {
    const auto latency = static_cast<double>(latency_.load(std::memory_order_relaxed));
    jack_nframes_t firstFrame = 0;
    jack_time_t firstUs = 0;
    jack_time_t nextUs = 0;
    float periodUs = 0.0f;
    std::int64_t jackNs = 0;
    serverFrame = -1;
    if (jack_get_cycle_times(client_, &firstFrame, &firstUs, &nextUs, &periodUs) == 0 && nextUs > firstUs &&
        frames > 0) {
        const double nsPerFrame = static_cast<double>(nextUs - firstUs) * 1000.0 / frames;
        jackNs = static_cast<std::int64_t>(firstUs) * 1000 + std::llround(latency * nsPerFrame);
        serverFrame = firstFrame;
    } else {
        jackNs = static_cast<std::int64_t>(jack_get_time()) * 1000 + std::llround(latency * 1e9 / rate_);
    }
    return jackNs + monotonicOffsetNs_RT();
}

// The real-time path: the mixer renders interleaved into the buffer made at
// start, which is split into the two ports; with MIDI control, in pieces
// split at the MIDI events' frames.
int JackOutput::onProcess(jack_nframes_t frames, void* self) {
    auto& output = *static_cast<JackOutput*>(self);
    auto* left = static_cast<float*>(jack_port_get_buffer(output.ports_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(output.ports_[1], frames));
    std::int64_t serverFrame = -1;
    const std::int64_t heardNs = output.heardNs_RT(frames, serverFrame);
    // A period that begins past where the last one ended: the server went on
    // without this client. (PipeWire's JACK may begin its first periods anew
    // at an earlier frame, which drops nothing.)
    if (serverFrame >= 0) {
        const auto ahead = static_cast<std::int32_t>(static_cast<std::uint32_t>(serverFrame - output.nextFrame_));
        if (output.nextFrame_ >= 0 && ahead > 0)
            output.skipped_.fetch_add(1, std::memory_order_relaxed);
        output.nextFrame_ = (serverFrame + frames) % (1LL << 32);
    }
    const auto render = [&](std::size_t from, std::size_t to) {
        output.render_RT(left, right, from, to, heardNs, serverFrame);
    };
    if (output.midiIn_ == nullptr) {
        render(0, frames);
        return 0;
    }
    const JackMidiEvents events(jack_port_get_buffer(output.midiIn_, frames));
    JackMidiOut lights(jack_port_get_buffer(output.midiOut_, frames));
    renderSplitAtEvents_RT(*output.midi_, *output.mixer_, events, frames, render, &lights);
    return 0;
}

void JackOutput::render_RT(float* left, float* right, std::size_t from, std::size_t to, std::int64_t heardNs,
                           std::int64_t serverFrame) {
    float* interleaved = interleaved_.data();
    for (std::size_t done = from; done < to;) {
        const std::size_t chunk = std::min<std::size_t>(to - done, kMaxPeriodFrames);
        mixer_->render_RT(interleaved, chunk, heardNs + std::llround(static_cast<double>(done) * 1e9 / rate_),
                          serverFrame < 0 ? -1 : (serverFrame + static_cast<std::int64_t>(done)) % (1LL << 32));
        for (std::size_t i = 0; i < chunk; ++i) {
            left[done + i] = interleaved[2 * i];
            right[done + i] = interleaved[2 * i + 1];
        }
        done += chunk;
    }
}

// A controller patched in (again) is told every light at once.
void JackOutput::onConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self) {
    auto& client = *static_cast<JackOutput*>(self);
    const jack_port_t* out = client.midiOut_;
    if (connected != 0 && out != nullptr &&
        (jack_port_by_id(client.client_, a) == out || jack_port_by_id(client.client_, b) == out))
        client.midi_->refreshLights();
}

} // namespace spoolwave::audio
