// Records what the test sound server's null sink plays (its monitor source),
// so tests can assert on what was actually heard.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "heard_recording.h"

class MonitorRecording final : public HeardRecording {
public:
    // Starts recording 44.1 kHz stereo 16-bit from the given source at once.
    explicit MonitorRecording(const char* source = "ci_null.monitor");
    ~MonitorRecording() override;
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    bool ok() const override { return ok_; }
    // Frames recorded so far: a mark to cut the recording at later.
    std::size_t frames() const override;
    // Stops and returns every interleaved sample recorded.
    std::vector<std::int16_t> stop() override;
    int rate() const override { return 44100; }

private:
    void run(void* stream);

    bool ok_ = false;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::thread reader_;
};

// RMS of one channel (0 left, 1 right, -1 both) over [firstFrame, firstFrame + count),
// as a fraction of full scale. Frames past the end are ignored.
double rms(const std::vector<std::int16_t>& stereo, std::size_t firstFrame, std::size_t count, int channel = -1);
// RMS of consecutive windows of windowFrames each.
std::vector<double> rmsWindows(const std::vector<std::int16_t>& stereo, std::size_t windowFrames, int channel = -1);

// Whether the sink is heard playing within the timeout: a fresh recording of
// its monitor, until its last tenth of a second sounds.
bool heardWithin(std::chrono::milliseconds timeout);
