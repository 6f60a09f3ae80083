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
// the burst's amplitude half a window after the burst began.
std::vector<double> toneOnsets(const std::vector<std::int16_t>& stereo, int side, double frequency,
                               double amplitude, int rate) {
    const std::size_t window = static_cast<std::size_t>(rate) / 100;
    const std::size_t quietNeeded = static_cast<std::size_t>(rate) / 10;
    const double step = -2.0 * M_PI * frequency / rate;
    const std::size_t frames = stereo.size() / 2;
    std::vector<double> found;
    std::complex<double> sum;
    std::size_t quiet = quietNeeded;
    std::size_t quietBeforeRise = 0;
    double previous = 0;
    for (std::size_t n = 0; n < frames; ++n) {
        const auto sample = [&](std::size_t f) { return stereo[f * 2 + static_cast<std::size_t>(side)] / 32768.0; };
        sum += sample(n) * std::polar(1.0, step * static_cast<double>(n % static_cast<std::size_t>(rate)));
        if (n >= window)
            sum -= sample(n - window) *
                   std::polar(1.0, step * static_cast<double>((n - window) % static_cast<std::size_t>(rate)));
        const double level = std::abs(sum) / (static_cast<double>(window) / 2) / amplitude;
        if (level > 0.125 && previous <= 0.125)
            quietBeforeRise = quiet;
        if (level > 0.5 && previous <= 0.5 && quietBeforeRise >= quietNeeded) {
            // Where between the two frames the estimate crossed one half.
            const double crossed = static_cast<double>(n) - (level - 0.5) / (level - previous);
            found.push_back(crossed + 1 - static_cast<double>(window) / 2);
        }
        quiet = level > 0.125 ? 0 : quiet + 1;
        previous = level;
    }
    return found;
}
