/*
 * Answers timing questions from the callback's newest published anchor, a frame paired with its
 * moment, by running a straight line through it at the nominal rate. Each query that needs the
 * anchor copies it once through the seq lock and computes from that copy, so two separate calls
 * may rest on different anchors. Plain lengths use the rate alone and read nothing shared.
 */
#include "stream_timing.h"

#include <cmath>

namespace spoolwave::audio {

namespace {
constexpr double kNsPerSecond = 1e9;
} // namespace

StreamTiming::Point StreamTiming::read() const {
    Point point;
    // A write that overlaps the copy makes the lock run this lambda again, so it may only
    // overwrite `point`.
    lock_.read([&] {
        point.frame = frame_.load(std::memory_order_relaxed);
        point.heardNs = heardNs_.load(std::memory_order_relaxed);
        point.mixed = mixed_.load(std::memory_order_relaxed);
        point.serverFrame = serverFrame_.load(std::memory_order_relaxed);
    });
    return point;
}

bool StreamTiming::known() const {
    bool published = false;
    lock_.read([&] { published = published_.load(std::memory_order_relaxed); });
    return published;
}

std::int64_t StreamTiming::mixed() const { return read().mixed; }

std::int64_t StreamTiming::heardNs(std::int64_t frame) const {
    const Point point = read();
    // A frame before the anchor gives an earlier moment: at 48000 Hz, 480 frames before it is 10
    // ms less.
    return point.heardNs +
           std::llround(static_cast<double>(frame - point.frame) * kNsPerSecond / static_cast<double>(rate_));
}

std::int64_t StreamTiming::durationNs(std::int64_t frames) const {
    return std::llround(static_cast<double>(frames) * kNsPerSecond / static_cast<double>(rate_));
}

std::int64_t StreamTiming::framesIn(std::int64_t ns) const {
    return std::llround(static_cast<double>(ns) * static_cast<double>(rate_) / kNsPerSecond);
}

std::int64_t StreamTiming::frameHeardAt(std::int64_t ns) const {
    const Point point = read();
    return point.frame +
           std::llround(static_cast<double>(ns - point.heardNs) * static_cast<double>(rate_) / kNsPerSecond);
}

StreamTiming::Block StreamTiming::lastBlock() const {
    const Point point = read();
    return {point.frame, point.heardNs};
}

std::optional<std::uint32_t> StreamTiming::serverFrame(std::int64_t frame) const {
    const Point point = read();
    if (point.serverFrame < 0)
        return std::nullopt;
    // The cast wraps modulo 2^32, as the server's counter does: 4294967290 plus 10 frames gives 4.
    return static_cast<std::uint32_t>(point.serverFrame + (frame - point.frame));
}

} // namespace spoolwave::audio
