// How the mix reaches the sound server: a libpulse playback stream on the
// default sink, stereo float, served by a threaded main loop whose write
// callback renders the mixer straight into the stream's memory.
#pragma once

#include <atomic>
#include <cstdint>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace spoolwave::audio {

class Mixer;

class PulseOutput {
public:
    explicit PulseOutput(Mixer& mixer);
    ~PulseOutput();
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    // Connects and starts playing the mixer. False within about a second,
    // printing nothing, when no sound server answers.
    bool start(int bufferMs, int periodMs);
    // Asks for a new target buffer length; false if the server refused it.
    bool setBuffer(int bufferMs);

    // What the stream really has, in milliseconds.
    int bufferMs() const { return bufferMs_; }
    int periodMs() const { return periodMs_; }
    int latencyMs();

    // The server has gone: the callback is never called again.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // Times the stream ran dry since it started.
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    // With the loop locked: waits until ready() holds, or fails at the deadline.
    template <typename Ready>
    bool waitLocked(Ready ready, int timeoutMs);
    void readBufferAttributes();
    void stop();

    Mixer& mixer_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    int bufferMs_ = 0;
    int periodMs_ = 0;
    std::int64_t latencyFrames_RT_ = 0;
    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> underruns_{0};
};

} // namespace spoolwave::audio
