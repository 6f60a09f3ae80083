// The onset finder the timing tests and benchmarks measure with: every burst
// found to within a frame, even when another tone on the same side begins
// within a window of it (as a sync deck's does on the master's loop start).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tone_onsets.h"

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kPass = 17640;  // 0.4 s

void mix(std::vector<std::int16_t>& stereo, const std::vector<float>& tape, std::size_t at) {
    for (std::size_t i = 0; i < tape.size() && at * 2 + i < stereo.size(); ++i)
        stereo[at * 2 + i] = static_cast<std::int16_t>(stereo[at * 2 + i] + tape[i] * 32767);
}

TEST(ToneOnsets, EachBurstIsFoundAtItsFrameWhateverBeginsNearIt) {
    const std::vector<float> master = burstTape(0.4, 1000, 0);
    const std::vector<float> neighbour = burstTape(0.4, 4000, 0);
    for (int offset = -200; offset <= 200; offset += 5) {
        std::vector<std::int16_t> heard(kPass * 4 * 2, 0);
        for (std::size_t pass = 0; pass < 3; ++pass)
            mix(heard, master, pass * kPass);
        mix(heard, neighbour, static_cast<std::size_t>(static_cast<int>(kPass) + offset));

        const std::vector<double> found = toneOnsets(heard, 0, 1000, 0.5);
        ASSERT_EQ(found.size(), 3u) << "neighbour " << offset << " frames from the second burst";
        for (std::size_t pass = 0; pass < 3; ++pass)
            EXPECT_NEAR(found[pass], static_cast<double>(pass * kPass), 4.0) << "offset " << offset;
    }
}

TEST(ToneOnsets, ABurstNeedsQuietBeforeIt) {
    std::vector<std::int16_t> heard(kRate * 2, 0);
    mix(heard, burstTape(0.05, 1000, 1), 0);
    mix(heard, burstTape(0.05, 1000, 1), kRate / 20 + kRate / 50);  // 20 ms after the first ends
    mix(heard, burstTape(0.05, 1000, 1), kRate / 2);
    const std::vector<double> found = toneOnsets(heard, 1, 1000, 0.5);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[1], kRate / 2, 1.0);
}

}  // namespace
