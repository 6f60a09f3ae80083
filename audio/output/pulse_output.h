// How the mix reaches a PulseAudio server (or PipeWire's): a playback stream
// on the default sink, stereo float, served by a threaded main loop whose
// write callback renders the mixer straight into the stream's memory.
//
// A silent deck costs the server nothing: once all it played has been heard
// and nothing has happened for a moment, the stream is corked (paused on the
// server), holding only silence. The next command uncorks it from the loop's
// thread, woken through an eventfd, so the command is heard as soon as it
// would have been on a running stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include <pulse/mainloop-api.h>

#include "earliest_heard_filter.h"
#include "heard_time_filter.h"
#include "output.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;

namespace spoolwave::audio {

class PulseOutput final : public Output {
public:
    // name: the client's and its stream's name on the server.
    explicit PulseOutput(std::string name = kOutputName) : name_(std::move(name)) {}
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    bool open(int rate) override;
    bool start(Mixer& mixer, int bufferMs, int periodMs) override;
    void stop() override;
    bool setBuffer(int bufferMs) override;

    int rate() const override { return rate_; }
    int bufferMs() const override { return bufferMs_; }
    int periodMs() const override { return periodMs_; }
    int minimumBufferMs() const override;
    bool failed() const override { return failed_.load(std::memory_order_acquire); }
    std::uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }
    void wake() override;

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onWake(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t flags, void* self);
    static void onAskTiming(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
    // When the next frame written is heard; `reportUs` is set to the stamp
    // of the server's timing report that told it, or -1 where the stream's
    // latency did.
    std::int64_t measuredHeardNs_RT(pa_stream* stream, std::int64_t& reportUs) const;
    std::int64_t heardNs_RT(pa_stream* stream);
    void corkIfSilent();
    void cork(bool corked);
    // With the loop locked: waits until ready() holds, or fails at the deadline.
    template <typename Ready>
    bool waitLocked(Ready ready, int timeoutMs);
    void readBufferAttributes();

    std::string name_;
    Mixer* mixer_ = nullptr;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    int rate_ = 0;
    int bufferMs_ = 0;
    int periodMs_ = 0;
    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> underruns_{0};

    // The write callback's own: frames written since the start, and when they are heard.
    std::int64_t writtenFrames_RT_ = 0;
    HeardTimeFilter heardTime_RT_{44100};
    // On PipeWire's service, whose reports are late by up to a period, the
    // earliest recent report is taken instead, and reports are asked for
    // every 10 ms rather than as the library spaces them (up to 1.5 s apart).
    bool onPipeWire_ = false;
    EarliestHeardFilter earliest_RT_{44100};
    std::int64_t lastReportUs_RT_ = -1;
    pa_time_event* askTiming_ = nullptr;

    // Corking: `corked_` belongs to the loop's thread. `sleeping_` is set by
    // it before it corks, and read by the caller after each command it
    // queues: the caller then writes `wakeFd_`, and the loop uncorks.
    int wakeFd_ = -1;
    pa_io_event* wakeEvent_ = nullptr;
    bool corked_ = false;
    std::int64_t resumedAtNs_ = 0;  // when the stream was last uncorked
    std::atomic<bool> sleeping_{false};
};

} // namespace spoolwave::audio
