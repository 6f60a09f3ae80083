// A JACK server at 48 kHz: the deck takes the server's rate, and a 44.1 kHz
// tape is heard at its own pitch and for its own length. Its length and
// positions are bytes of the tape as held, at the server's rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bass_api.h"
#include "engine.h"
#include "jack_recording.h"
#include "private_jack_server.h"
#include "tape_files.h"
#include "wait.h"

using namespace std::chrono_literals;
using namespace spoolwave::audio;

namespace {

TEST(JackRate, A44kTapeKeepsItsPitchAndLengthOnA48kServer) {
    TempDir dir;
    PrivateJackServer server(48000, 512, dir.path("jackd.log"));
    ASSERT_TRUE(server.ready());
    chooseOutput(OutputKind::Jack);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    BASS_INFO info{};
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.freq, 48000u);

    const std::string tone = dir.path("tone.wav");
    ASSERT_TRUE(writeTone(tone, {.seconds = 0.5, .frequency = 500.0, .amplitude = 0.5, .rate = 44100}));
    const HSAMPLE sample = BASS_SampleLoad(0, tone.c_str(), 0, 0, 1, 0);
    const HCHANNEL channel = BASS_SampleGetChannel(sample, 0);
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(sample, BASS_POS_BYTE), 24000u * 4) << "0.5 s of 16-bit stereo at 48 kHz";

    // A run in which the server missed cycles lost part of the tone for
    // every client: it is made again.
    std::vector<std::int16_t> heard;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        JackRecording recording;
        ASSERT_TRUE(recording.ok());
        ASSERT_EQ(recording.rate(), 48000);
        ASSERT_TRUE(waitFor([&] { return recording.frames() > 4800; }, 5s));
        const int settled = recording.xruns();
        ASSERT_TRUE(BASS_ChannelPlay(channel, 1));
        EXPECT_TRUE(waitFor([&] { return BASS_ChannelIsActive(channel) == BASS_ACTIVE_STOPPED; }, 5s));
        const std::size_t end = recording.frames() + 9600;
        ASSERT_TRUE(waitFor([&] { return recording.frames() >= end; }, 5s));
        heard = recording.stop();
        if (recording.xruns() == settled)
            break;
        std::printf("the server missed %d cycles: once more\n", recording.xruns() - settled);
    }
    BASS_SampleFree(sample);
    setEngine(nullptr);
    chooseOutput(OutputKind::Auto);

    // Where the tone sounds, and how often its left side crosses zero there.
    std::size_t first = 0;
    while (first < heard.size() / 2 && std::abs(heard[2 * first]) < 1000)
        ++first;
    std::size_t last = heard.size() / 2;
    while (last > first && std::abs(heard[2 * (last - 1)]) < 1000)
        --last;
    ASSERT_LT(first, last) << "nothing heard";
    int crossings = 0;
    for (std::size_t f = first + 1; f < last; ++f)
        crossings += (heard[2 * (f - 1)] < 0) != (heard[2 * f] < 0);
    const double seconds = static_cast<double>(last - first) / 48000;
    EXPECT_NEAR(seconds, 0.5, 0.003) << "its own length";
    EXPECT_NEAR(crossings / 2.0 / seconds, 500.0, 3.0) << "its own pitch";
}

} // namespace
