/*
 * The clock starts at the monotonic time read in open() and advances only when render() hands the
 * mixer a block. The server's state is shared by every instance, so one output's fail() makes
 * open() fail on others too.
 */
#include "offline_output.h"

#include <cmath>

#include "mixer.h"

namespace spoolwave::audio {

namespace {

// Outputs are opened again off the caller's thread while their server is away.
std::atomic<bool> serverAway{false};
std::atomic<int> serverRate{0};  // 0: the rate asked for

} // namespace

void OfflineOutput::fail() {
    serverAway.store(true, std::memory_order_relaxed);
    // Release order lets a thread that sees failed() true also see serverAway set.
    failed_.store(true, std::memory_order_release);
}

void OfflineOutput::serverBack(int rate) {
    serverRate.store(rate, std::memory_order_relaxed);
    serverAway.store(false, std::memory_order_relaxed);
}

bool OfflineOutput::open(int rate) {
    if (serverAway.load(std::memory_order_relaxed))
        return false;
    const int insisted = serverRate.load(std::memory_order_relaxed);
    rate_ = insisted != 0 ? insisted : rate;
    startNs_ = monotonicNs();
    return true;
}

bool OfflineOutput::start(Mixer& mixer, int bufferMs, int periodMs) {
    mixer_ = &mixer;
    bufferMs_ = bufferMs;
    periodMs_ = periodMs;
    return true;
}

bool OfflineOutput::setBuffer(int bufferMs) {
    bufferMs_ = bufferMs;
    return true;
}

std::int64_t OfflineOutput::nsOf(std::int64_t frames) const {
    // Working from the total frame count keeps rounding errors from adding up: at 44100, 441
    // frames give startNs_ plus 10,000,000.
    return startNs_ + std::llround(static_cast<double>(frames) * 1e9 / rate_);
}

std::int64_t OfflineOutput::nowNs() const { return nsOf(rendered_); }

const std::vector<float>& OfflineOutput::render(std::size_t frames) {
    block_.assign(2 * frames, 0.0f);
    if (mixer_ == nullptr || failed() || frames == 0)
        return block_;
    // Stamped before rendered_ advances: with 512 rendered and a latency of 100, the block starts
    // at frame 612.
    mixer_->render_RT(block_.data(), frames, nsOf(rendered_ + latency_));
    rendered_ += static_cast<std::int64_t>(frames);
    return block_;
}

} // namespace spoolwave::audio
