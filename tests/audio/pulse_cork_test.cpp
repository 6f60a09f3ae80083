// A silent deck costs the PulseAudio server nothing: once all it played has
// been heard its stream is corked (the server says so), and the next play
// uncorks it. The play is heard as soon as on a running stream, fading in
// from the held position, which the deck answered unmoved all along.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

#include "bass_api.h"
#include "child_process.h"
#include "engine.h"
#include "monitor_recording.h"
#include "tape_files.h"
#include "wait.h"
#include "private_sound_server.h"

using namespace std::chrono_literals;
using namespace spoolwave::audio;

namespace {

constexpr double kToneRms = 0.5 / 1.4142135623730951;
constexpr std::size_t kWindow = 441;

// What the server says of this process's playback stream: "yes" corked, "no"
// running, "" none.
std::string corked() {
    std::istringstream listing(commandOutput("pactl list sink-inputs"));
    std::string line;
    std::string state;
    while (std::getline(listing, line)) {
        if (line.find("Corked: ") != std::string::npos)
            state = line.substr(line.find("Corked: ") + 8);
        if (line.find("application.process.id = \"" + std::to_string(getpid()) + "\"") != std::string::npos)
            return state;
    }
    return "";
}

bool corkedWithin(const std::string& wanted, std::chrono::milliseconds timeout) {
    return waitFor([&] { return corked() == wanted; }, timeout, [] { std::this_thread::sleep_for(20ms); });
}

// The first 10 ms window from `from` on whose level is above `threshold`.
std::size_t firstLoudFrame(const std::vector<std::int16_t>& heard, std::size_t from, double threshold) {
    for (std::size_t f = from; f + kWindow <= heard.size() / 2; f += 44)
        if (rms(heard, f, kWindow) > threshold)
            return f;
    return heard.size() / 2;
}

// The largest change from one sample to the next in [from, to).
double largestStep(const std::vector<std::int16_t>& heard, std::size_t from, std::size_t to) {
    double largest = 0;
    for (std::size_t f = from + 1; f < to && f < heard.size() / 2; ++f)
        for (std::size_t c = 0; c < 2; ++c)
            largest = std::max(largest, std::abs(static_cast<double>(heard[2 * f + c]) - heard[2 * (f - 1) + c]));
    return largest;
}

// How long the tone takes to fall from its full level to silence in [from,
// to): from the last full crest to where no crest is heard any more.
std::size_t fadeFrames(const std::vector<std::int16_t>& heard, std::size_t from, std::size_t to) {
    constexpr std::size_t kPeriod = 88; // of the 500 Hz tone
    const auto crest = [&](std::size_t f) {
        int highest = 0;
        for (std::size_t i = f; i < f + kPeriod && i < heard.size() / 2; ++i)
            highest = std::max(highest, std::abs(static_cast<int>(heard[2 * i])));
        return highest;
    };
    std::size_t full = from;
    for (std::size_t f = from; f < to; ++f)
        if (crest(f) >= 0.9 * 16384)
            full = f;
    std::size_t silent = full;
    while (silent < to && crest(silent) > 100)
        ++silent;
    return silent - full;
}

class PulseCork : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(usePrivateSoundServer());
        chooseOutput(OutputKind::Pulse);
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        BASS_INFO info{};
        BASS_GetInfo(&info);
        BASS_SetConfig(BASS_CONFIG_BUFFER, BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD) + info.minbuf);
        const std::string path = dir.path("tone.wav");
        ASSERT_TRUE(writeTone(path, {.seconds = 2.0, .frequency = 500.0, .amplitude = 0.5}));
        sample = BASS_SampleLoad(0, path.c_str(), 0, 0, 1, BASS_SAMPLE_LOOP);
        channel = BASS_SampleGetChannel(sample, 0);
        ASSERT_NE(channel, 0u);
    }
    void TearDown() override {
        BASS_SampleFree(sample);
        setEngine(nullptr);
        chooseOutput(OutputKind::Auto);
    }

    TempDir dir;
    HSAMPLE sample = 0;
    HCHANNEL channel = 0;
};

TEST_F(PulseCork, APausedDeckIsCorkedAndItsNextPlayIsHeardInTime) {
    EXPECT_TRUE(corkedWithin("yes", 3s)) << "a deck that never played";
    MonitorRecording recording;
    ASSERT_TRUE(recording.ok());
    ASSERT_TRUE(waitFor([&] { return recording.frames() > 4410; }, 5s));

    // A running stream's delay, from the call to the sound: the first play
    // after the cork is not timed (the test's own stream may start then).
    ASSERT_TRUE(BASS_ChannelPlay(channel, 0));
    EXPECT_TRUE(corkedWithin("no", 2s));
    ASSERT_TRUE(waitFor([&] { return recording.frames() > 44100; }, 5s));
    const std::size_t pausedAt = recording.frames();
    ASSERT_TRUE(BASS_ChannelPause(channel));
    EXPECT_TRUE(corkedWithin("yes", 3s)) << "paused";
    const QWORD held = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);

    // Resumed while corked; the position is read all along.
    std::vector<QWORD> positions;
    for (int i = 0; i < 20; ++i) {
        positions.push_back(BASS_ChannelGetPosition(channel, BASS_POS_BYTE));
        std::this_thread::sleep_for(5ms);
    }
    const std::size_t resumedAt = recording.frames();
    ASSERT_TRUE(BASS_ChannelPlay(channel, 0));
    const auto resumed = std::chrono::steady_clock::now();
    std::vector<std::pair<double, QWORD>> moving; // ms since the resume, position
    while (std::chrono::steady_clock::now() - resumed < 300ms) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - resumed).count();
        moving.emplace_back(ms, BASS_ChannelGetPosition(channel, BASS_POS_BYTE));
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(waitFor([&] { return recording.frames() > resumedAt + 33075; }, 5s));
    const std::vector<std::int16_t> heard = recording.stop();
    const std::uint64_t underruns = engine()->output().underruns();

    EXPECT_EQ(std::count(positions.begin(), positions.end(), held), 20) << "a paused position stays put while corked";
    // After the resume it stays put until the sound can have come (no server
    // plays a command within 15 ms here), then moves on, never back.
    for (std::size_t i = 0; i < moving.size(); ++i) {
        const auto [ms, position] = moving[i];
        if (ms < 15.0) {
            ASSERT_EQ(position, held) << "moved before the resume was heard, at " << ms << " ms";
        }
        if (i > 0) {
            ASSERT_GE(position, moving[i - 1].second) << "went back at " << ms << " ms";
        }
    }
    EXPECT_GT(moving.back().second, held) << "and moves on once the resume is heard";

    // When the pause fell silent, and when the resume was heard, after each call.
    std::size_t silentFrom = pausedAt;
    while (silentFrom + kWindow <= resumedAt && rms(heard, silentFrom, kWindow) > 0.001)
        silentFrom += 44;
    const std::size_t loudFrom = firstLoudFrame(heard, resumedAt, kToneRms / 2);
    const double pauseDelayMs = static_cast<double>(silentFrom - pausedAt) / 44.1;
    const double resumeDelayMs = static_cast<double>(loudFrom - resumedAt) / 44.1;
    std::printf("call to sound: pause on a running stream %.1f ms, resume of a corked one %.1f ms\n", pauseDelayMs,
                resumeDelayMs);
    // Both read on 10 ms fragments, and a command waits up to a 10 ms period
    // on a running stream too.
    EXPECT_LE(resumeDelayMs, pauseDelayMs + 20.0) << "the resume is not later than a command on a running stream";
    // The pause's 5 ms fade-out is heard in full before the stream is corked
    // (a cork too soon cuts it short and leaves its rest to be heard after the
    // resume), and once the resume is heard the tone goes on without a gap.
    EXPECT_GE(fadeFrames(heard, pausedAt, silentFrom + kWindow), 150u) << "the pause fades out";
    const double toneStep = 0.5 * 32768 * 2 * M_PI * 500 / 44100;
    EXPECT_LE(largestStep(heard, resumedAt, loudFrom + kWindow), toneStep * 1.1) << "the resume fades in";
    for (std::size_t f = loudFrom + kWindow; f + kWindow <= loudFrom + 22050; f += kWindow)
        ASSERT_NEAR(rms(heard, f, kWindow), kToneRms, 0.02)
            << "a gap after the resume, at frame " << f - loudFrom << "; underruns " << underruns;
    for (std::size_t f = silentFrom; f + kWindow <= resumedAt; f += kWindow)
        ASSERT_LT(rms(heard, f, kWindow), 0.001) << "nothing left over from before the cork";
    EXPECT_NEAR(rms(heard, loudFrom + 4410, 4410), kToneRms, 0.02) << "the tone goes on";
}

} // namespace
