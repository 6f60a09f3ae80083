// Through each real sound server: what reaches its speakers. On PulseAudio the
// test sink's monitor is recorded; on JACK (the test server on the dummy
// driver) a capture client of the test's own patched to the deck's ports.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "bass_api.h"
#include "engine.h"
#include "jack_recording.h"
#include "monitor_recording.h"
#include "tape_files.h"
#include "wait.h"
#include "private_sound_server.h"

using namespace std::chrono_literals;
using spoolwave::audio::OutputKind;

namespace {

constexpr double kToneRms = 0.5 / 1.4142135623730951; // a sine at half scale
constexpr std::size_t kWindow = 441;                   // 10 ms

std::string outputName(const testing::TestParamInfo<OutputKind>& info) {
    return info.param == OutputKind::Jack ? "Jack" : "Pulse";
}

class PlaybackHeard : public testing::TestWithParam<OutputKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(usePrivateSoundServer());
        if (GetParam() == OutputKind::Jack) {
            ASSERT_TRUE(useTestJackServer()) << "no test JACK server (scripts/env.sh start_jack_server)";
        }
        spoolwave::audio::chooseOutput(GetParam());
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        const DWORD period = BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD);
        BASS_INFO info{};
        BASS_GetInfo(&info);
        ASSERT_EQ(info.freq, 44100u);
        BASS_SetConfig(BASS_CONFIG_BUFFER, period + info.minbuf);
    }
    void TearDown() override {
        BASS_SampleFree(sample);
        spoolwave::audio::setEngine(nullptr);
        spoolwave::audio::chooseOutput(OutputKind::Auto);
    }

    std::unique_ptr<HeardRecording> record() {
        if (GetParam() == OutputKind::Jack)
            return std::make_unique<JackRecording>();
        return std::make_unique<MonitorRecording>();
    }

    HCHANNEL load(double seconds, DWORD flags) {
        const std::string path = dir.path("tone.wav");
        EXPECT_TRUE(writeTone(path, {.seconds = seconds, .frequency = 500.0, .amplitude = 0.5}));
        return loadFile(path, flags);
    }
    HCHANNEL loadFile(const std::string& path, DWORD flags) {
        sample = BASS_SampleLoad(0, path.c_str(), 0, 0, 1, flags);
        return BASS_SampleGetChannel(sample, 0);
    }

    // Waits until the recording holds `seconds` more; returns the mark at the end.
    static std::size_t recordFor(const HeardRecording& recording, double seconds) {
        const std::size_t until = recording.frames() + static_cast<std::size_t>(seconds * 44100);
        EXPECT_TRUE(waitFor([&] { return recording.frames() >= until; }, 10s));
        return recording.frames();
    }

    TempDir dir;
    HSAMPLE sample = 0;
};

// RMS of [from, to) frames of one side (-1 both), skipping `settle` seconds at the start for latency.
double level(const std::vector<std::int16_t>& heard, std::size_t from, std::size_t to, int side, double settle = 0.15) {
    from += static_cast<std::size_t>(settle * 44100);
    return rms(heard, from, to > from ? to - from : 0, side);
}

// The 16-bit frames a file holds, interleaved stereo.
std::vector<std::int16_t> fileSamples(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

bool windowMatches(const std::vector<std::int16_t>& heard, std::size_t from, const std::vector<std::int16_t>& tape,
                   std::size_t phase) {
    const std::size_t tapeFrames = tape.size() / 2;
    for (std::size_t i = 0; i < kWindow; ++i)
        for (std::size_t c = 0; c < 2; ++c)
            if (std::abs(heard[2 * (from + i) + c] - tape[2 * ((phase + i) % tapeFrames) + c]) > 1)
                return false;
    return true;
}

// Whether a window holds a moment of silence, which the noise tape never does:
// where the stream ran dry and the server played nothing of it.
bool holdsSilence(const std::vector<std::int16_t>& heard, std::size_t from) {
    for (std::size_t i = from; i < from + kWindow; ++i)
        if (heard[2 * i] == 0 && heard[2 * i + 1] == 0)
            return true;
    return false;
}

struct OffTheLoop {
    int windows = 0;
    int silent = 0;  // of them, those holding silence
};

// Windows of `heard` in [from, to) that are not the looping tape, sample for
// sample (within the servers' 1-bit rounding), at the phase where the window
// before left off. A window off is found again on the tape: a server that
// dropped out for a moment shifts all that follows, which is counted once.
OffTheLoop windowsOffTheLoop(const std::vector<std::int16_t>& heard, std::size_t from, std::size_t to,
                             const std::vector<std::int16_t>& tape, std::size_t phase) {
    const std::size_t tapeFrames = tape.size() / 2;
    OffTheLoop off;
    for (std::size_t f = from; f + kWindow <= to; f += kWindow) {
        if (!windowMatches(heard, f, tape, phase)) {
            ++off.windows;
            off.silent += holdsSilence(heard, f) ? 1 : 0;
            for (std::size_t p = 0; p < tapeFrames; ++p)
                if (windowMatches(heard, f, tape, p)) {
                    phase = p;
                    break;
                }
        }
        phase = (phase + kWindow) % tapeFrames;
    }
    return off;
}

TEST_P(PlaybackHeard, LevelPanAndALoopThatKeepsGoing) {
    const HCHANNEL channel = load(0.25, BASS_SAMPLE_LOOP);
    auto recording = record();
    ASSERT_TRUE(recording->ok());
    const std::size_t start = recordFor(*recording, 0.1);
    ASSERT_TRUE(BASS_ChannelPlay(channel, 0));
    const std::size_t looped = recordFor(*recording, 1.2);
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_PAN, -1.0f);
    const std::size_t panned = recordFor(*recording, 0.5);
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_PAN, 0.0f);
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, 0.5f);
    const std::size_t halved = recordFor(*recording, 0.5);
    BASS_ChannelPause(channel);
    const std::size_t paused = recordFor(*recording, 0.5);
    const std::vector<std::int16_t> heard = recording->stop();

    EXPECT_NEAR(level(heard, start, looped, -1), kToneRms, 0.02);
    // Only whether it still sounds: a server dropping out for a moment on a
    // busy machine takes a visible share of so short a stretch.
    EXPECT_GT(level(heard, looped - 11025, looped, -1, 0.0), kToneRms / 2) << "still going after four passes";
    EXPECT_NEAR(level(heard, looped, panned, 0), kToneRms, 0.02) << "pan left keeps the left side";
    EXPECT_LT(level(heard, looped, panned, 1), 0.005) << "and silences the right";
    EXPECT_NEAR(level(heard, panned, halved, -1), kToneRms / 2, 0.015) << "volume 0.5";
    EXPECT_LT(level(heard, halved, paused, -1), 0.001) << "pause falls silent";
}

// Noise, so each frame of a pass is told from every other: the heard loop is
// the tape, frame for frame, across every wrap. (JACK's graph carries it
// without loss unless the server says it missed a cycle; on a busy machine
// the deck's PulseAudio stream may run dry for a moment.)
TEST_P(PlaybackHeard, ALoopHeardSampleForSample) {
    constexpr std::size_t kFrames = 11025;
    std::vector<float> noise(2 * kFrames);
    std::uint32_t state = 12345;
    for (float& v : noise) {
        state = state * 1664525u + 1013904223u;
        v = 0.05f + 0.35f * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
    const std::string path = dir.path("noise.wav");
    ASSERT_TRUE(writeFrames(path, noise, 2, 44100));
    const std::vector<std::int16_t> tape = fileSamples(path);
    const HCHANNEL channel = loadFile(path, BASS_SAMPLE_LOOP);
    // A run in which the JACK server missed cycles is made again: what it
    // lost was lost for every client, the deck's loop included. So is one in
    // which the stream to PulseAudio ran dry (a busy machine kept the deck
    // from feeding it): the server played silence for a moment. A fault of
    // the deck's would be heard in every run, and sound wrong.
    std::unique_ptr<HeardRecording> recording;
    std::vector<std::int16_t> heard;
    OffTheLoop off;
    std::uint64_t dry = 0;
    std::size_t windows = 0;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        BASS_ChannelPause(channel); // silent again before the next attempt's onset
        recording = record();
        ASSERT_TRUE(recording->ok());
        recordFor(*recording, 0.1);
        const std::uint64_t dryBefore = spoolwave::audio::engine()->output().underruns();
        ASSERT_TRUE(BASS_ChannelPlay(channel, 1));
        recordFor(*recording, 1.5);
        heard = recording->stop();
        dry = spoolwave::audio::engine()->output().underruns() - dryBefore;

        std::size_t onset = 0;
        while (onset < heard.size() / 2 && heard[2 * onset] == 0)
            ++onset;
        const std::size_t end = heard.size() / 2;
        ASSERT_GT(end, onset + 4 * kFrames) << "fewer than four passes heard";
        off = windowsOffTheLoop(heard, onset, end, tape, 0);
        windows = (end - onset) / kWindow;
        if (recording->xruns() <= 0 && dry == 0 && off.windows == 0)
            break;
        std::printf("%d windows off the tape (%d holding silence); the server missed %d cycles, the stream ran dry "
                    "%llu times: once more\n",
                    off.windows, off.silent, recording->xruns(), static_cast<unsigned long long>(dry));
    }
    if (GetParam() == OutputKind::Jack) {
        EXPECT_LE(off.windows, recording->xruns() == 0 ? 0 : 3)
            << "10 ms windows off the tape, of " << windows << "; the server missed " << recording->xruns() << " cycles";
    } else {
        // PulseAudio cannot say whether it missed anything: every window off
        // must be a moment of silence where the deck's stream ran dry.
        EXPECT_EQ(off.windows - off.silent, 0) << "10 ms windows that sound but are not the tape, of " << windows;
        EXPECT_TRUE(off.silent == 0 || dry > 0)
            << off.silent << " windows fell silent while the stream never ran dry";
    }
}

TEST_P(PlaybackHeard, AOncePassStopsAtItsEnd) {
    const HCHANNEL channel = load(0.5, 0);
    auto recording = record();
    ASSERT_TRUE(recording->ok());
    recordFor(*recording, 0.1);
    ASSERT_TRUE(BASS_ChannelPlay(channel, 1));
    EXPECT_TRUE(waitFor([&] { return BASS_ChannelIsActive(channel) == BASS_ACTIVE_STOPPED; }, 5s));
    recordFor(*recording, 0.5);
    const std::vector<std::int16_t> heard = recording->stop();

    // Never more than the one pass of 0.5 s. A busy machine's monitor may
    // miss a few 10 ms windows of it, which a pass cut short misses many more.
    const std::vector<double> windows = rmsWindows(heard, kWindow);
    const auto loud = [](double r) { return r > kToneRms / 2; };
    const auto sounding = std::count_if(windows.begin(), windows.end(), loud);
    EXPECT_LE(sounding, 52) << "one pass of 0.5 s";
    EXPECT_GE(sounding, 40) << "one pass of 0.5 s";
    const auto last = std::find_if(windows.rbegin(), windows.rend(), loud).base();
    ASSERT_NE(last, windows.begin());
    for (auto it = last + 1; it != windows.end(); ++it)
        ASSERT_LT(*it, 0.001) << "silent after the pass";
}

// The position answered while playing is the frame being heard, not the one
// being mixed (which runs a buffer ahead). The tape is silent up to a known
// frame, then loud: where the recording turns loud maps every recorded frame
// to a tape frame, and everything recorded has been heard.
TEST_P(PlaybackHeard, PositionFollowsWhatIsHeard) {
    constexpr std::size_t kOnset = 22050; // 0.5 s of silence first
    constexpr std::size_t kFrames = 3 * 44100;
    std::vector<float> frames(kFrames * 2, 0.0f);
    for (std::size_t f = kOnset; f < kFrames; ++f)
        frames[2 * f] = frames[2 * f + 1] = (f / 50) % 2 == 0 ? 0.5f : -0.5f;
    const std::string path = dir.path("onset.wav");
    ASSERT_TRUE(writeFrames(path, frames, 2, 44100));
    const HCHANNEL channel = loadFile(path, 0);
    ASSERT_NE(channel, 0u);

    struct Reading {
        std::int64_t recorded; // frames recorded when the position was read
        std::int64_t position; // tape frame answered
    };
    // How far the answer is ahead of the last frame recorded, in ms: the
    // recording itself trails the sound by up to about one of its 10 ms
    // fragments (PulseAudio) or one period (JACK). Empty if never heard.
    const auto playAndRead = [&](int& xruns) {
        auto recording = record();
        std::vector<double> aheadMs;
        if (!recording->ok())
            return aheadMs;
        recordFor(*recording, 0.1);
        if (!BASS_ChannelPlay(channel, 1))
            return aheadMs;
        std::vector<Reading> readings;
        while (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING && readings.size() < 5000) {
            const auto recorded = static_cast<std::int64_t>(recording->frames());
            const auto position = static_cast<std::int64_t>(BASS_ChannelGetPosition(channel, BASS_POS_BYTE) / 4);
            readings.push_back({recorded, position});
            std::this_thread::sleep_for(2ms);
        }
        const std::vector<std::int16_t> heard = recording->stop();
        xruns = recording->xruns();
        std::size_t onset = 0;
        while (onset < heard.size() / 2 && std::abs(heard[2 * onset]) < 8192)
            ++onset;
        if (onset == heard.size() / 2)
            return aheadMs;
        for (const Reading& reading : readings) {
            const std::int64_t lastHeard =
                static_cast<std::int64_t>(kOnset) + reading.recorded - static_cast<std::int64_t>(onset);
            if (lastHeard > 4410 && reading.position < static_cast<std::int64_t>(kFrames) - 4410)
                aheadMs.push_back(static_cast<double>(reading.position - lastHeard) * 1000.0 / 44100);
        }
        std::sort(aheadMs.begin(), aheadMs.end());
        return aheadMs;
    };
    const auto inBounds = [](double median) { return median > -10.0 && median < 20.0; };

    // A run in which the server missed cycles (the cycles it skipped move the
    // recording against the deck's clock) is made again; so is one whose
    // median falls outside the bounds: the test reads the two counters from a
    // thread the loaded machine may hold back, and a deck that answers wrong
    // does so on every run.
    std::vector<double> aheadMs;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        int xruns = -1;
        aheadMs = playAndRead(xruns);
        ASSERT_GT(aheadMs.size(), 100u) << "the loud part was never heard, or too few readings";
        const double median = aheadMs[aheadMs.size() / 2];
        std::printf("position ahead of the recording: median %.1f ms, from %.1f to %.1f ms; the server missed %d "
                    "cycles\n", median, aheadMs.front(), aheadMs.back(), xruns);
        if (xruns <= 0 && inBounds(median)) // PulseAudio's monitor cannot tell (-1)
            break;
    }
    const double median = aheadMs[aheadMs.size() / 2];
    EXPECT_GT(median, -10.0) << "the answer trails the sound";
    EXPECT_LT(median, 20.0) << "the answer runs ahead of the sound";
}

INSTANTIATE_TEST_SUITE_P(Outputs, PlaybackHeard, testing::Values(OutputKind::Pulse, OutputKind::Jack), outputName);

} // namespace
