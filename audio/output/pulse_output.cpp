#include "pulse_output.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "clock.h"
#include "mixer.h"

namespace spoolwave::audio {

namespace {

constexpr std::size_t kBytesPerFrame = 2 * sizeof(float);
constexpr int kConnectTimeoutMs = 900;

// The clock the server's timing reports are stamped with.
std::int64_t realtimeNs() { return clockNs(CLOCK_REALTIME); }

std::uint32_t msToBytes(int ms, int rate) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(ms) * rate / 1000) * kBytesPerFrame;
}

int bytesToMs(std::uint32_t bytes, int rate) {
    return static_cast<int>((static_cast<std::int64_t>(bytes / kBytesPerFrame) * 1000 + rate - 1) / rate);
}

bool contextGone(pa_context_state_t state) { return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED; }
bool streamGone(pa_stream_state_t state) { return state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED; }

// Runs once on the loop's thread: the callback must not wait behind a busy
// desktop. Real-time scheduling where the system grants it, else a raised
// priority, else as it is.
void raisePriority(pa_mainloop_api*, void*) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 4;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -11);
}

// How long a stream stays uncorked after its last sound was heard or its last
// command taken: a performer's run of commands on a silent deck (a level
// nudged while paused) does not cork and uncork it at each one.
constexpr std::int64_t kQuietBeforeCorkNs = 250'000'000;

// The buffer is the playback latency asked of the server; it keeps part of it
// in the stream and part in the device. Below this the test server underran
// under load (measured by bench/playback_soak).
constexpr int kMinimumBufferMs = 30;

// How often PipeWire's service is asked where the stream stands: the earlier
// in its graph's period a report is answered, the truer, and reports asked
// every 10 ms fall across a 1024-frame period within a fraction of a second
// (every 20 ms left linked starts 1.2 ms apart at p95, against 0.8 ms). The
// service spends about 1 % of a core more on a playing deck for it (2 % to
// 3 %, bench/server_cpu); a corked stream is not asked.
constexpr pa_usec_t kAskTimingEveryUs = 10'000;

} // namespace

PulseOutput::~PulseOutput() { stop(); }

int PulseOutput::minimumBufferMs() const { return std::max(kMinimumBufferMs, periodMs_); }

template <typename Ready>
bool PulseOutput::waitLocked(Ready ready, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ready()) {
        if (failed() || std::chrono::steady_clock::now() >= deadline)
            return false;
        pa_threaded_mainloop_unlock(loop_);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(loop_);
    }
    return true;
}

bool PulseOutput::open(int rate) {
    rate_ = rate;
    heardTime_RT_ = HeardTimeFilter(rate);
    earliest_RT_ = EarliestHeardFilter(rate);
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr)
        return false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), name_.c_str());
    if (context_ == nullptr) {
        stop();
        return false;
    }
    pa_context_set_state_callback(context_, onContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        stop();
        return false;
    }
    pa_threaded_mainloop_lock(loop_);
    pa_mainloop_api_once(pa_threaded_mainloop_get_api(loop_), raisePriority, nullptr);
    bool ok =
        waitLocked([&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }, kConnectTimeoutMs);
    if (ok) {
        // Its name says which server it is: "PulseAudio (on PipeWire 0.3.65)".
        const auto onInfo = [](pa_context*, const pa_server_info* info, void* self) {
            auto& output = *static_cast<PulseOutput*>(self);
            output.onPipeWire_ = info != nullptr && info->server_name != nullptr &&
                                 std::strstr(info->server_name, "PipeWire") != nullptr;
        };
        pa_operation* operation = pa_context_get_server_info(context_, onInfo, this);
        ok = operation != nullptr &&
             waitLocked([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, kConnectTimeoutMs);
        if (operation != nullptr)
            pa_operation_unref(operation);
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!ok)
        stop();
    return ok;
}

bool PulseOutput::start(Mixer& mixer, int bufferMs, int periodMs) {
    if (context_ == nullptr || failed())
        return false;
    mixer_ = &mixer;
    pa_threaded_mainloop_lock(loop_);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(rate_), 2};
    stream_ = pa_stream_new(context_, name_.c_str(), &spec, nullptr);
    bool ok = stream_ != nullptr;
    if (ok) {
        pa_stream_set_state_callback(stream_, onStreamState, this);
        pa_stream_set_write_callback(stream_, onWrite, this);
        pa_stream_set_underflow_callback(stream_, onUnderflow, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = msToBytes(bufferMs, rate_);
        attributes.prebuf = 0;
        attributes.minreq = msToBytes(periodMs, rate_);
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE);
        ok = pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) == 0 &&
             waitLocked([&] { return pa_stream_get_state(stream_) == PA_STREAM_READY; }, kConnectTimeoutMs);
    }
    if (ok) {
        readBufferAttributes();
        wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        wakeEvent_ = wakeFd_ >= 0 ? api->io_new(api, wakeFd_, PA_IO_EVENT_INPUT, onWake, this) : nullptr;
        ok = wakeEvent_ != nullptr;
    }
    if (ok && onPipeWire_) {
        askTiming_ = pa_context_rttime_new(context_, pa_rtclock_now() + kAskTimingEveryUs, onAskTiming, this);
        ok = askTiming_ != nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!ok)
        stop();
    return ok;
}

bool PulseOutput::setBuffer(int bufferMs) {
    if (stream_ == nullptr || failed())
        return false;
    pa_threaded_mainloop_lock(loop_);
    pa_buffer_attr attributes = *pa_stream_get_buffer_attr(stream_);
    attributes.tlength = msToBytes(bufferMs, rate_);
    attributes.prebuf = 0;
    pa_operation* operation = pa_stream_set_buffer_attr(stream_, &attributes, nullptr, nullptr);
    bool ok = operation != nullptr;
    if (ok) {
        ok = waitLocked([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, 1000);
        pa_operation_unref(operation);
    }
    readBufferAttributes();
    pa_threaded_mainloop_unlock(loop_);
    return ok;
}

void PulseOutput::readBufferAttributes() {
    const pa_buffer_attr* attributes = pa_stream_get_buffer_attr(stream_);
    if (attributes == nullptr)
        return;
    bufferMs_ = bytesToMs(attributes->tlength, rate_);
    periodMs_ = bytesToMs(attributes->minreq, rate_);
}

void PulseOutput::stop() {
    if (loop_ == nullptr)
        return;
    pa_threaded_mainloop_lock(loop_);
    if (wakeEvent_ != nullptr) {
        pa_threaded_mainloop_get_api(loop_)->io_free(wakeEvent_);
        wakeEvent_ = nullptr;
    }
    if (askTiming_ != nullptr) {
        pa_threaded_mainloop_get_api(loop_)->time_free(askTiming_);
        askTiming_ = nullptr;
    }
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
    }
    if (stream_ != nullptr) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

void PulseOutput::onContextState(pa_context* context, void* self) {
    if (contextGone(pa_context_get_state(context)))
        static_cast<PulseOutput*>(self)->failed_.store(true, std::memory_order_release);
}

void PulseOutput::onStreamState(pa_stream* stream, void* self) {
    if (streamGone(pa_stream_get_state(stream)))
        static_cast<PulseOutput*>(self)->failed_.store(true, std::memory_order_release);
}

// The stream ran dry: its frames are heard later from now on.
void PulseOutput::onUnderflow(pa_stream*, void* self) {
    auto& output = *static_cast<PulseOutput*>(self);
    output.underruns_.fetch_add(1, std::memory_order_relaxed);
    output.earliest_RT_.restart();
}

// Loop's thread, on PipeWire's service only: a report is asked for while
// the stream plays.
void PulseOutput::onAskTiming(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
    auto& output = *static_cast<PulseOutput*>(self);
    if (!output.corked_)
        if (pa_operation* operation = pa_stream_update_timing_info(output.stream_, nullptr, nullptr))
            pa_operation_unref(operation);
    pa_context_rttime_restart(output.context_, event, pa_rtclock_now() + kAskTimingEveryUs);
}

// When the next frame written will be heard. The server's timing report
// ties a frame it has read to the moment it read it, on its own side; the
// stream's interpolated latency is read on this side, and wanders with how
// late this thread runs, by a millisecond or more on a busy machine. So the
// report is used while it holds (the server on this machine, the stream
// playing, the report made since the stream last resumed), the latency
// otherwise: a stream just begun or resumed, or a server elsewhere.
std::int64_t PulseOutput::measuredHeardNs_RT(pa_stream* stream, std::int64_t& reportUs) const {
    reportUs = -1;
    const pa_timing_info* info = pa_stream_get_timing_info(stream);
    if (info != nullptr && info->synchronized_clocks && info->playing && !info->read_index_corrupt) {
        const ClocksTogether clocks = readTogether(realtimeNs, monotonicNs);
        const std::int64_t madeNs = static_cast<std::int64_t>(info->timestamp.tv_sec) * 1'000'000'000 +
                                      static_cast<std::int64_t>(info->timestamp.tv_usec) * 1000 - clocks.firstNs +
                                      clocks.secondNs;
        if (madeNs >= resumedAtNs_) {
            reportUs = static_cast<std::int64_t>(info->timestamp.tv_sec) * 1'000'000 + info->timestamp.tv_usec;
            const std::int64_t unheardFrames = writtenFrames_RT_ - info->read_index / std::int64_t{kBytesPerFrame};
            return madeNs + static_cast<std::int64_t>(info->sink_usec) * 1000 +
                   unheardFrames * 1'000'000'000 / rate_;
        }
    }
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &usec, &negative) != 0)
        usec = 0;
    return monotonicNs() + static_cast<std::int64_t>(usec) * 1000 * (negative ? -1 : 1);
}

// PulseAudio's estimates scatter around the truth and are smoothed;
// PipeWire's service's are late by up to a period, and the earliest of its
// reports holds (each counted once, however many writes read it). Its
// stream's latency, read while no report since the stream resumed has come,
// gives way to the earliest report once there is one.
std::int64_t PulseOutput::heardNs_RT(pa_stream* stream) {
    std::int64_t reportUs = -1;
    const std::int64_t measured = measuredHeardNs_RT(stream, reportUs);
    if (!onPipeWire_)
        return heardTime_RT_.filter_RT(writtenFrames_RT_, measured);
    if (reportUs >= 0 && reportUs != lastReportUs_RT_) {
        lastReportUs_RT_ = reportUs;
        earliest_RT_.add_RT(writtenFrames_RT_, measured);
    }
    return earliest_RT_.known() ? earliest_RT_.heardNs_RT(writtenFrames_RT_) : measured;
}

// The real-time path: the server asks for `bytes`; the mixer renders into the
// stream's own memory, each block told when its first frame is heard.
void PulseOutput::onWrite(pa_stream* stream, std::size_t bytes, void* self) {
    auto& output = *static_cast<PulseOutput*>(self);
    const std::int64_t firstHeardNs = output.heardNs_RT(stream);
    std::int64_t written = 0;
    while (bytes >= kBytesPerFrame) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr || size < kBytesPerFrame)
            return;
        const std::size_t frames = size / kBytesPerFrame;
        output.mixer_->render_RT(static_cast<float*>(data), frames,
                                 firstHeardNs + written * 1'000'000'000 / output.rate_);
        if (pa_stream_write(stream, data, frames * kBytesPerFrame, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        written += static_cast<std::int64_t>(frames);
        output.writtenFrames_RT_ += static_cast<std::int64_t>(frames);
        bytes -= frames * kBytesPerFrame;
    }
    output.corkIfSilent();
}

// Loop's thread. Corks once the last sound has been heard a while ago and no
// command waits. The flag is raised before the queue is looked at, and the
// caller pushes before it looks at the flag (each with a full fence between):
// a command the queue did not show yet is always followed by a wake-up.
void PulseOutput::corkIfSilent() {
    const std::int64_t since = mixer_->silentSince();
    if (corked_ || since < 0 || mixer_->timing().heardNs(since) + kQuietBeforeCorkNs > monotonicNs())
        return;
    sleeping_.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!mixer_->commands().empty()) {
        sleeping_.store(false, std::memory_order_relaxed);
        return;
    }
    cork(true);
}

void PulseOutput::cork(bool corked) {
    if (!corked) {
        resumedAtNs_ = monotonicNs();
        earliest_RT_.restart();
    }
    if (pa_operation* operation = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(operation);
    corked_ = corked;
}

// Caller's thread, after a command was queued.
void PulseOutput::wake() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!sleeping_.load(std::memory_order_relaxed))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

// Loop's thread: a command is waiting, so the stream plays again.
void PulseOutput::onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
    auto& output = *static_cast<PulseOutput*>(self);
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
    output.sleeping_.store(false, std::memory_order_relaxed);
    if (output.corked_)
        output.cork(false);
}

} // namespace spoolwave::audio
