#include "tone_onsets.h"

#include <cmath>
#include <complex>

std::vector<float> burstTape(double seconds, double frequency, int side, double burstSeconds, int rate) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    const auto burst = static_cast<std::size_t>(burstSeconds * rate);
    std::vector<float> samples(frames * 2, 0.0f);
    for (std::size_t f = 0; f < burst && f < frames; ++f)
        samples[f * 2 + static_cast<std::size_t>(side)] =
            static_cast<float>(0.5 * std::cos(2.0 * M_PI * frequency * static_cast<double>(f) / rate));
    return samples;
}

// A sliding DFT at one frequency over a 10 ms window: the tone's amplitude
// estimate rises linearly while a burst fills the window, so it crosses half
// the burst's amplitude half a window after the burst began. Another tone that
// begins within a window of it leaks into the estimate for that window, so the
// quiet before a burst is judged up to the window before its crossing.
std::vector<double> toneOnsets(const std::vector<std::int16_t>& stereo, int side, double frequency,
                               double amplitude, int rate) {
    const std::size_t window = static_cast<std::size_t>(rate) / 100;
    const std::size_t quietNeeded = static_cast<std::size_t>(rate) / 10;
    const double step = -2.0 * M_PI * frequency / rate;
    const std::size_t frames = stereo.size() / 2;
    const auto sample = [&](std::size_t f) { return stereo[f * 2 + static_cast<std::size_t>(side)] / 32768.0; };
    const auto turn = [&](std::size_t f) { return std::polar(1.0, step * static_cast<double>(f % static_cast<std::size_t>(rate))); };

    std::vector<double> level(frames);
    std::complex<double> sum;
    for (std::size_t n = 0; n < frames; ++n) {
        sum += sample(n) * turn(n);
        if (n >= window)
            sum -= sample(n - window) * turn(n - window);
        level[n] = std::abs(sum) / (static_cast<double>(window) / 2) / amplitude;
    }

    std::vector<double> found;
    std::size_t quiet = quietNeeded;  // frames to n - window with the tone below an eighth; none before the recording
    for (std::size_t n = 1; n < frames; ++n) {
        quiet = n < window || level[n - window] <= 0.125 ? quiet + 1 : 0;
        if (level[n] > 0.5 && level[n - 1] <= 0.5 && quiet >= quietNeeded) {
            // Where between the two frames the estimate crossed one half.
            const double crossed = static_cast<double>(n) - (level[n] - 0.5) / (level[n] - level[n - 1]);
            found.push_back(crossed + 1 - static_cast<double>(window) / 2);
        }
    }
    return found;
}
