// An output that a test drives: nothing is rendered until render() asks for
// frames, on the caller's thread, and the timing model's clock is the frames
// rendered so far (plus a latency the test may set), not the wall clock. What
// a deck does can then be checked sample by sample, the same on every run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "output.h"

namespace spoolwave::audio {

class OfflineOutput final : public Output {
public:
    OfflineOutput() = default;

    bool open(int rate) override;
    bool start(Mixer& mixer, int bufferMs, int periodMs) override;
    void stop() override { mixer_ = nullptr; }
    bool setBuffer(int bufferMs) override;

    int rate() const override { return rate_; }
    int bufferMs() const override { return bufferMs_; }
    int periodMs() const override { return periodMs_; }
    int minimumBufferMs() const override { return periodMs_; }
    bool failed() const override { return failed_.load(std::memory_order_acquire); }
    std::uint64_t underruns() const override { return 0; }
    // The moment the last rendered frame has been played out.
    std::int64_t nowNs() const override;

    // Renders `frames` frames in one block, as a sound server's callback
    // would; returns them, interleaved stereo. Nothing once stopped or failed.
    const std::vector<float>& render(std::size_t frames);
    // Each rendered frame is heard `frames` after it is rendered.
    void setLatency(std::int64_t frames) { latency_ = frames; }
    // Frames rendered since the start.
    std::int64_t rendered() const { return rendered_; }
    // As if the sound server went away: nothing is rendered from now on, and
    // no offline output opens until the server is back.
    void fail();
    // As if the server came back: offline outputs open again, at `rate` if
    // given (as a JACK server insists on its own), else at the rate asked for.
    static void serverBack(int rate = 0);

private:
    std::int64_t nsOf(std::int64_t frames) const;

    Mixer* mixer_ = nullptr;
    int rate_ = 0;
    int bufferMs_ = 0;
    int periodMs_ = 0;
    std::atomic<bool> failed_{false};
    std::int64_t startNs_ = 0;
    std::int64_t rendered_ = 0;
    std::int64_t latency_ = 0;
    std::vector<float> block_;
};

} // namespace spoolwave::audio
