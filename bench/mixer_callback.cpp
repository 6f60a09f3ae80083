// Cost of the audio callback's mixing for one playing channel, per update
// period of 10 ms (441 frames), rendered offline as the callback renders it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "channel_control.h"
#include "mixer.h"
#include "tape.h"

using namespace spoolwave::audio;

namespace {

// Fills the tape from a fixed seed, so each run mixes the same samples. The 32-bit state wraps on
// overflow, and the sample is its upper half because the low bits of such a generator repeat after
// short cycles.
Tape noiseTape(int channels, std::int64_t frames) {
    Tape tape;
    tape.channels = channels;
    std::uint32_t state = 1;
    for (std::int64_t i = 0; i < frames * channels; ++i) {
        state = state * 1664525u + 1013904223u;
        tape.samples.push_back(static_cast<std::int16_t>(state >> 16));
    }
    return tape;
}

// Times each render on its own and sorts the costs, so rare slow periods show up beside the mean.
void measure(const char* name, int channels, bool commandEveryPeriod, double rate = 1.0) {
    constexpr std::size_t kPeriod = 441;
    constexpr int kPeriods = 60000; // 10 minutes of sound
    const Tape tape = noiseTape(channels, 44100 * 30);
    Mixer mixer(44100);
    ChannelControl control(mixer);
    control.attach(0, tape, true);
    if (rate != 1.0)
        control.setRate(0, rate);
    control.play(0, false);
    std::vector<float> out(2 * kPeriod);
    std::vector<double> costs;
    costs.reserve(kPeriods);
    for (int i = 0; i < kPeriods; ++i) {
        // Sent before the clock starts, so only the render is timed. Odd periods ask for 0.5 and
        // even ones for 1.0, so from the second period on each render gets a changed volume.
        if (commandEveryPeriod)
            control.setVolume(0, (i % 2) != 0 ? 0.5f : 1.0f);
        const auto start = std::chrono::steady_clock::now();
        mixer.render_RT(out.data(), kPeriod, 0);
        costs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(costs.begin(), costs.end());
    double sum = 0;
    for (double c : costs)
        sum += c;
    const double mean = sum / static_cast<double>(costs.size());
    // With 60000 sorted costs the 99.9% figure is element 59940. A period lasts 10000 us, so mean
    // / 100 is already a percentage: 25 us gives 0.25%.
    std::printf("%-34s mean %6.2f us  median %6.2f us  99.9%% %7.2f us  max %7.2f us  (%.3f%% of the period)\n", name,
                mean, costs[costs.size() / 2], costs[costs.size() * 999 / 1000], costs.back(), mean / 100.0);
}

} // namespace

int main() {
    std::printf("one channel, 441 frames (10 ms) per render, %s\n", "60000 renders");
    measure("stereo tape, steady", 2, false);
    measure("mono tape, steady", 1, false);
    measure("stereo tape, volume ramp each period", 2, true);
    measure("stereo tape, varispeed at 0.96", 2, false, 0.96);
    return 0;
}
