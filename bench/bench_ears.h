// Ears for the benchmarks that time sound: recordings whose every frame is
// given the moment it was heard, on CLOCK_MONOTONIC.
//  - MonitorEar: the test sink's monitor, read in 2 ms fragments; a frame is
//    heard when the earliest-arriving fragments say (arrival minus what came
//    after it in the fragment), so fragments handed over late do not count.
//  - JackEar: a capture client, by the server's own clock for the period the
//    frame passed the graph in, plus the playback ports' latency.
#pragma once

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "clock.h"
#include "jack_recording.h"

inline constexpr int kEarRate = 44100;

// Heard moments (CLOCK_MONOTONIC ns) of the frames a server played, from
// one of the two recordings.
class Ear {
public:
    virtual ~Ear() = default;
    virtual bool ok() const = 0;
    virtual std::size_t frames() const = 0;
    virtual std::vector<std::int16_t> stop() = 0;
    virtual std::int64_t heardNs(std::size_t frame) const = 0;
    // Of every delay, what the server adds after the graph (any client's); 0 when unknown.
    virtual double serverLatencyMs() const { return 0; }
};

class MonitorEar final : public Ear {
public:
    MonitorEar() {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kEarRate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = kChunk * 4;
        stream_ = pa_simple_new(nullptr, "spoolwave-bench", PA_STREAM_RECORD, "ci_null.monitor", "ear", &spec,
                                nullptr, &attr, nullptr);
        if (stream_ != nullptr)
            reader_ = std::thread([this] { run(); });
    }
    ~MonitorEar() override { stop(); }
    bool ok() const override { return stream_ != nullptr; }
    std::size_t frames() const override {
        std::lock_guard lock(mutex_);
        return samples_.size() / 2;
    }
    std::vector<std::int16_t> stop() override {
        stopping_ = true;
        if (reader_.joinable())
            reader_.join();
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::int64_t heardNs(std::size_t frame) const override {
        return offsetNs_ + static_cast<std::int64_t>(static_cast<double>(frame) * 1e9 / kEarRate);
    }

private:
    static constexpr std::size_t kChunk = 88;
    void run() {
        std::vector<std::int16_t> chunk(kChunk * 2);
        while (!stopping_) {
            if (pa_simple_read(stream_, chunk.data(), chunk.size() * 2, nullptr) < 0)
                break;
            const std::int64_t now = spoolwave::monotonicNs();
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), chunk.begin(), chunk.end());
            const auto end = static_cast<double>(samples_.size() / 2);
            offsetNs_ = std::min(offsetNs_, now - static_cast<std::int64_t>(end * 1e9 / kEarRate));
        }
        pa_simple_free(stream_);
    }

    pa_simple* stream_ = nullptr;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::int64_t offsetNs_ = INT64_MAX;
    std::thread reader_;
};

class JackEar final : public Ear {
public:
    JackEar() : offsetNs_(monotonicMinusJackNs()) {}
    bool ok() const override { return recording_.ok(); }
    std::size_t frames() const override { return recording_.frames(); }
    std::vector<std::int16_t> stop() override { return recording_.stop(); }
    std::int64_t heardNs(std::size_t frame) const override {
        return std::llround(recording_.heardUs(frame) * 1000.0) + offsetNs_;
    }
    double serverLatencyMs() const override { return recording_.playbackLatency() * 1000.0 / kEarRate; }
    // Patches in the decks' ports that appeared since; true once patched.
    bool connectDecks() { return recording_.connectDecks(); }

private:
    JackRecording recording_{120.0};
    std::int64_t offsetNs_;
};

