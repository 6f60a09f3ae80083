// A voice's playback rate other than 1: it reads between tape frames (cubic
// Hermite over the four frames around the read position), and a new rate is
// reached over a ramp so that the pitch glides rather than steps. Callback
// only; no allocation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace spoolwave::audio {

class Varispeed {
public:
    // Rates beyond these are held at them: two octaves either way.
    static constexpr double kSlowest = 0.25;
    static constexpr double kFastest = 4.0;

    // Tape frames are read one for one: the mixer's plain path applies.
    bool unity() const { return rate_ == 1.0 && to_ == 1.0 && fraction_ == 0.0; }
    double rate() const { return rate_; }
    // The rate the voice is moving to (or moves at).
    double target() const { return to_; }
    // How far past its tape frame the read position lies, 0..1.
    double fraction() const { return fraction_; }

    // From now on, the rate moves to `rate` over `ramp` frames.
    void glideTo_RT(double rate, int ramp) {
        from_ = rate_;
        to_ = std::clamp(rate, kSlowest, kFastest);
        step_ = 0;
        ramp_ = ramp;
    }
    // At once, where nothing sounds yet (or no longer).
    void set_RT(double rate) {
        rate_ = from_ = to_ = std::clamp(rate, kSlowest, kFastest);
        step_ = ramp_;
    }
    // The read position lies on a tape frame (a start, a seek).
    void onFrame_RT() { fraction_ = 0.0; }

    // Moves a frame on: returns the whole tape frames the read position passed.
    std::int64_t advance_RT() {
        fraction_ += rate_;
        const double whole = std::floor(fraction_);
        fraction_ -= whole;
        if (step_ < ramp_) {
            ++step_;
            rate_ = step_ >= ramp_ ? to_ : from_ + (to_ - from_) * step_ / ramp_;
        }
        return static_cast<std::int64_t>(whole);
    }

private:
    double rate_ = 1.0;
    double from_ = 1.0;
    double to_ = 1.0;
    int step_ = 0;
    int ramp_ = 0;
    double fraction_ = 0.0;
};

// The tape's value on `channel` at `position` + `fraction`: a looping tape
// reads round its wrap, another holds its first and last frames.
inline float readBetween_RT(const std::int16_t* samples, std::int64_t frames, int channels, int channel,
                            std::int64_t position, double fraction, bool loop) {
    const auto at = [&](std::int64_t frame) -> float {
        if (frame < 0 || frame >= frames) {
            if (loop)
                frame = ((frame % frames) + frames) % frames;
            else
                frame = frame < 0 ? 0 : frames - 1;
        }
        return samples[frame * channels + channel];
    };
    const float before = at(position - 1);
    const float x0 = at(position);
    const float x1 = at(position + 1);
    const float after = at(position + 2);
    const auto t = static_cast<float>(fraction);
    const float c1 = 0.5f * (x1 - before);
    const float c2 = before - 2.5f * x0 + 2.0f * x1 - 0.5f * after;
    const float c3 = 0.5f * (after - before) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

} // namespace spoolwave::audio
