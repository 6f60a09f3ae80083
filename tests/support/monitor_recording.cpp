/*
 * Records a PulseAudio source on a thread of its own and measures how loud the result is. The
 * thread appends 10 ms chunks under a mutex, which frames() and stop() take as well, so a test can
 * mark positions while recording goes on. heardWithin() combines the two parts, judging short
 * recordings until one is loud enough.
 */
#include "monitor_recording.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <memory>

#include "wait.h"

MonitorRecording::MonitorRecording(const char* source) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = 441 * 4;  // 10 ms: marks taken with frames() stay close to real time
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "spoolwave-test", PA_STREAM_RECORD, source, "monitor", &spec,
                                      nullptr, &attr, &error);
    // Without a stream no thread starts: ok() stays false and stop() returns nothing.
    if (stream == nullptr)
        return;
    ok_ = true;
    reader_ = std::thread([this, stream] { run(stream); });
}

MonitorRecording::~MonitorRecording() { stop(); }

// Owns the stream and frees it at the end. Each read blocks for about 10 ms of sound, which is how
// soon stopping_ is noticed; the lock is taken after it, so frames() does not wait for audio.
void MonitorRecording::run(void* opaque) {
    auto* stream = static_cast<pa_simple*>(opaque);
    std::vector<std::int16_t> chunk(441 * 2);
    while (!stopping_.load()) {
        int error = 0;
        if (pa_simple_read(stream, chunk.data(), chunk.size() * sizeof(std::int16_t), &error) < 0)
            break;
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), chunk.begin(), chunk.end());
    }
    pa_simple_free(stream);
}

std::size_t MonitorRecording::frames() const {
    std::lock_guard lock(mutex_);
    return samples_.size() / 2;
}

std::vector<std::int16_t> MonitorRecording::stop() {
    stopping_.store(true);
    if (reader_.joinable())
        reader_.join();
    std::lock_guard lock(mutex_);
    return samples_;
}

// Averages over samples, not frames, so both channels together weigh the same as one. A steady
// 16384 gives 0.5; a range holding no frames gives 0.
double rms(const std::vector<std::int16_t>& stereo, std::size_t firstFrame, std::size_t count, int channel) {
    const std::size_t total = stereo.size() / 2;
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t f = firstFrame; f < firstFrame + count && f < total; ++f) {
        for (int c = 0; c < 2; ++c) {
            if (channel >= 0 && c != channel)
                continue;
            const double v = stereo[f * 2 + c] / 32768.0;
            sum += v * v;
            ++n;
        }
    }
    return n == 0 ? 0.0 : std::sqrt(sum / n);
}

// A shorter remainder is left out: 1000 frames in windows of 300 give three values. windowFrames
// must be above 0, as the loop advances by it.
std::vector<double> rmsWindows(const std::vector<std::int16_t>& stereo, std::size_t windowFrames, int channel) {
    std::vector<double> out;
    for (std::size_t f = 0; f + windowFrames <= stereo.size() / 2; f += windowFrames)
        out.push_back(rms(stereo, f, windowFrames, channel));
    return out;
}

bool heardWithin(std::chrono::milliseconds timeout) {
    auto recording = std::make_unique<MonitorRecording>();
    return waitFor(
        [&] {
            // Tries the source again on each poll, so a server that comes up late is still found.
            if (!recording->ok())
                recording = std::make_unique<MonitorRecording>();
            const std::size_t frames = recording->frames();
            // 4410 frames are the tenth of a second measured below; with fewer, the subtraction
            // there would go below zero.
            if (frames < 4410)
                return false;
            const std::vector<std::int16_t> heard = recording->stop();
            // stop() ended the old recording, so the next poll needs a new one.
            recording = std::make_unique<MonitorRecording>();
            return rms(heard, heard.size() / 2 - 4410, 4410) > 0.05;
        },
        timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
}
