/*
 * Records a JACK graph's left and right input as 16-bit stereo, and maps recorded frames to the
 * server's clocks. attach() sizes the buffers before activating the client, because the process
 * callback then fills them without allocating. The callback logs each period's start and clock
 * beside the samples and publishes both through atomic counts. The timing methods look up the
 * period a frame belongs to and count on from there, which is how cycles the server skipped show
 * up.
 */
#include "jack_recording.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "clock.h"

namespace {

// The upper clamp keeps full scale inside 16 bits: 1.0 gives 32767, where 32768 would overflow.
// -1.0 gives -32768 and 0.5 gives 16384.
std::int16_t toSample(float v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
}

} // namespace

// Call it before a JACK client is opened, since the variable is read at the open. An unset or
// empty name gives false and changes nothing.
bool useTestJackServer() {
    const char* name = std::getenv("SPOOLWAVE_TEST_JACK");
    return name != nullptr && *name != '\0' && setenv("JACK_DEFAULT_SERVER", name, 1) == 0;
}

// Reads JACK's clock between two monotonic reads, 100 times, and keeps the try with the narrowest
// gap, where the midpoint is least uncertain. JACK counts whole microseconds, so 500 ns is added
// to aim at the middle of one. With reads at 1,000,000 and 1,000,400 ns around 900 us, the result
// is 1,000,200 - 900,500 = 99,700 ns.
std::int64_t monotonicMinusJackNs() {
    std::int64_t best = 0;
    std::int64_t narrowest = INT64_MAX;
    for (int i = 0; i < 100; ++i) {
        const std::int64_t before = spoolwave::monotonicNs();
        const auto jackUs = static_cast<std::int64_t>(jack_get_time());
        const std::int64_t after = spoolwave::monotonicNs();
        if (after - before < narrowest) {
            narrowest = after - before;
            best = before + (after - before) / 2 - (jackUs * 1000 + 500);
        }
    }
    return best;
}

// The recording is the tests' ear, not what they test. Once, in a sanitizer
// build with two JACK tests side by side, it could not be set up in either
// (why was not found): it is tried twice, and says what failed.
JackRecording::JackRecording(double maxSeconds) {
    for (int attempt = 0; attempt < 2 && !ok_; ++attempt)
        ok_ = attach(maxSeconds);
}

// One try at setting up. A failure after the open closes the client and nulls client_, so the next
// try starts without a leftover client.
bool JackRecording::attach(double maxSeconds) {
    jack_status_t status{};
    client_ = jack_client_open("spoolwave-test-ear", JackNoStartServer, &status);
    if (client_ == nullptr) {
        std::fprintf(stderr, "recording: no JACK client (status 0x%x)\n", static_cast<unsigned>(status));
        return false;
    }
    rate_ = static_cast<int>(jack_get_sample_rate(client_));
    periodFrames_ = jack_get_buffer_size(client_);
    // Two samples a frame: 60 s at 48000 Hz makes 5,760,000.
    samples_.assign(2 * static_cast<std::size_t>(maxSeconds * rate_), 0);
    // Room for one period per 16 recorded frames, plus one.
    periods_.resize(samples_.size() / 2 / 16 + 1);
    inputs_[0] = jack_port_register(client_, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inputs_[1] = jack_port_register(client_, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (inputs_[0] == nullptr || inputs_[1] == nullptr || jack_set_process_callback(client_, onProcess, this) != 0 ||
        jack_set_xrun_callback(client_, onXrun, this) != 0 || jack_activate(client_) != 0) {
        std::fprintf(stderr, "recording: its JACK ports or callbacks could not be set up\n");
        jack_client_close(client_);
        client_ = nullptr;
        return false;
    }
    if (const char** playback =
            jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        for (const char** name = playback; *name != nullptr; ++name) {
            jack_latency_range_t range{};
            jack_port_get_latency_range(jack_port_by_name(client_, *name), JackPlaybackLatency, &range);
            // The largest latency counts, so that frames() waits for the slowest playback port.
            // With no physical port it stays 0.
            playbackLatency_ = std::max(playbackLatency_, range.max);
        }
        jack_free(playback);
    }
    connectDecks();
    return true;
}

JackRecording::~JackRecording() { stop(); }

// Can be called again as decks appear: results of single connections are ignored, so ports already
// patched do no harm, and success is read from the inputs themselves. Ports ending in neither
// :left nor :right are passed over.
bool JackRecording::connectDecks() {
    const char** ports = jack_get_ports(client_, "^Spool Wave", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    if (ports == nullptr)
        return false;
    for (const char** name = ports; *name != nullptr; ++name) {
        const std::string port = *name;
        const bool left = port.ends_with(":left");
        if (left || port.ends_with(":right"))
            jack_connect(client_, *name, jack_port_name(inputs_[left ? 0 : 1]));
    }
    jack_free(ports);
    return jack_port_connected(inputs_[0]) > 0 && jack_port_connected(inputs_[1]) > 0;
}

bool JackRecording::connectPort(const std::string& port, int side) {
    return jack_connect(client_, port.c_str(), jack_port_name(inputs_[side])) == 0;
}

int JackRecording::onProcess(jack_nframes_t frames, void* self) {
    auto& recording = *static_cast<JackRecording*>(self);
    const std::size_t at = recording.recorded_.load(std::memory_order_relaxed);
    const std::size_t period = recording.periodCount_.load(std::memory_order_relaxed);
    Period now{.frame = at, .frames = frames};
    float periodUs = 0.0f;
    // A period whose cycle times cannot be had gets no entry; its frames are then timed from the
    // last entry before it.
    if (period < recording.periods_.size() &&
        jack_get_cycle_times(recording.client_, &now.frameTime, &now.firstUs, &now.nextUs, &periodUs) == 0) {
        recording.periods_[period] = now;
        recording.periodCount_.store(period + 1, std::memory_order_release);
    }
    const std::size_t room = recording.samples_.size() / 2 - at;
    // When the buffer is full n drops to 0: the recording keeps its beginning and the count stands
    // still.
    const std::size_t n = std::min<std::size_t>(frames, room);
    const auto* left = static_cast<const float*>(jack_port_get_buffer(recording.inputs_[0], frames));
    const auto* right = static_cast<const float*>(jack_port_get_buffer(recording.inputs_[1], frames));
    for (std::size_t i = 0; i < n; ++i) {
        recording.samples_[2 * (at + i)] = toSample(left[i]);
        recording.samples_[2 * (at + i) + 1] = toSample(right[i]);
    }
    // Published after the samples are in place, so a reader that acquires the count may read all
    // frames below it.
    recording.recorded_.store(at + n, std::memory_order_release);
    return 0;
}

int JackRecording::onXrun(void* self) {
    static_cast<JackRecording*>(self)->xruns_.fetch_add(1, std::memory_order_release);
    return 0;
}

std::size_t JackRecording::frames() const {
    const std::size_t recorded = recorded_.load(std::memory_order_acquire);
    // With 10,000 frames recorded and a latency of 1,024, 8,976 have been heard.
    return recorded > playbackLatency_ ? recorded - playbackLatency_ : 0;
}

// Also reads frames still on their way to the speakers; one not recorded yet gives 0.
std::int16_t JackRecording::sampleAt(std::size_t frame, int side) const {
    return frame < recorded_.load(std::memory_order_acquire) ? samples_[2 * frame + static_cast<std::size_t>(side)] : 0;
}

// Finds the first period starting after the frame and steps back one, then spreads that period's
// length evenly over its frames. For a period of 480 frames lasting 10,000 us from recorded frame
// 960, frame 1200 at a latency of 480 is heard (240 + 480) * 20.83 = 15,000 us after the period
// began. Without a logged period at or before the frame it gives 0.
double JackRecording::heardUs(std::size_t frame) const {
    const std::size_t count = periodCount_.load(std::memory_order_acquire);
    const auto after = std::upper_bound(periods_.begin(), periods_.begin() + static_cast<std::ptrdiff_t>(count), frame,
                                        [](std::size_t f, const Period& p) { return f < p.frame; });
    if (after == periods_.begin())
        return 0.0;
    const Period& p = *(after - 1);
    const double usPerFrame = static_cast<double>(p.nextUs - p.firstUs) / p.frames;
    return static_cast<double>(p.firstUs) + static_cast<double>(frame - p.frame + playbackLatency_) * usPerFrame;
}

std::int64_t JackRecording::serverFrame(std::size_t frame) const {
    const std::size_t count = periodCount_.load(std::memory_order_acquire);
    // With no period logged there is no clock to go by, and the frame number stands for itself.
    if (count == 0)
        return static_cast<std::int64_t>(frame);
    const auto after = std::upper_bound(periods_.begin(), periods_.begin() + static_cast<std::ptrdiff_t>(count), frame,
                                        [](std::size_t f, const Period& p) { return f < p.frame; });
    const Period& p = after == periods_.begin() ? periods_.front() : *(after - 1);
    // Frame times wrap at 2^32; a recording is far shorter.
    const auto sinceFirst = static_cast<std::uint32_t>(p.frameTime - periods_.front().frameTime);
    // Say periods begin at recorded frames 0 and 256 with frame times 1000 and 1512. Frame 300
    // then gives 512 + 300 - 256 = 556, which is 256 more than its own number: one cycle was
    // skipped.
    return static_cast<std::int64_t>(sinceFirst) + static_cast<std::int64_t>(frame) - static_cast<std::int64_t>(p.frame);
}

std::uint32_t JackRecording::clockFrame(std::size_t frame) const {
    // Narrowing to 32 bits makes the sum wrap just as the server's own counter does.
    return static_cast<std::uint32_t>(periods_.front().frameTime + serverFrame(frame));
}

// The server's distance less the recorded one. In a recording with 256 frames skipped between 200
// and 300, that is 556 - 200 - 100 = 256; with nothing skipped it is 0.
std::int64_t JackRecording::skippedBetween(std::size_t from, std::size_t to) const {
    return serverFrame(to) - serverFrame(from) - (static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from));
}

std::vector<std::int16_t> JackRecording::stop() {
    if (client_ != nullptr) {
        // Closing ends the callbacks, so the count and samples read below are final. A second
        // call, such as the destructor's, skips this and copies the same recording again.
        jack_client_close(client_);
        client_ = nullptr;
    }
    const std::size_t recorded = recorded_.load(std::memory_order_acquire);
    return {samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(2 * recorded)};
}
