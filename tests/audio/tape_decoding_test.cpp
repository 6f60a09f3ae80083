// Every format a tape may come in, decoded into the 16-bit tape at the output rate.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_decoder.h"
#include "regular_file.h"
#include "resampler.h"
#include "tape_files.h"
#include "tape_loader.h"

using spoolwave::audio::FileDecoder;
using spoolwave::audio::loadTape;
using spoolwave::audio::openDecoder;
using spoolwave::audio::RegularFile;
using spoolwave::audio::Resampler;
using spoolwave::audio::Tape;

namespace {

constexpr int kRate = 44100;
// Where these tests split a tape into halves: the seam is the same at any
// length, and short files decode fast.
constexpr std::int64_t kTestSplitSeconds = 2;

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

double channelRms(const Tape& tape, int channel) {
    double sum = 0;
    for (std::int64_t f = 0; f < tape.frames(); ++f) {
        const double v = tape.samples[static_cast<std::size_t>(f * tape.channels + channel)] / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(tape.frames()));
}

// Pitch from upward zero crossings over the middle of the tape.
double frequency(const Tape& tape) {
    const std::int64_t from = tape.frames() / 10;
    const std::int64_t to = tape.frames() - from;
    std::int64_t first = -1;
    std::int64_t last = -1;
    int crossings = 0;
    for (std::int64_t f = from + 1; f < to; ++f) {
        const auto a = tape.samples[static_cast<std::size_t>((f - 1) * tape.channels)];
        const auto b = tape.samples[static_cast<std::size_t>(f * tape.channels)];
        if (a < 0 && b >= 0) {
            if (first < 0)
                first = f;
            else
                ++crossings;
            last = f;
        }
    }
    return crossings > 0 ? crossings * static_cast<double>(kRate) / static_cast<double>(last - first) : 0.0;
}

struct Format {
    const char* name;
    int sndfileFormat;       // written by libsndfile; 0 = encoded from a 16-bit WAV by `encoder`
    const char* encoder;     // {in} and {out} are replaced
    const char* extension;
    int rate;
    bool exactLength;        // the format keeps the length to the frame
};

const Format kFormats[] = {
    {"WAV 8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, nullptr, "wav", kRate, true},
    {"WAV 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, nullptr, "wav", kRate, true},
    {"WAV 24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, nullptr, "wav", kRate, true},
    {"WAV 32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32, nullptr, "wav", kRate, true},
    {"WAV float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, nullptr, "wav", kRate, true},
    {"WAV 48 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, nullptr, "wav", 48000, false},
    {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, nullptr, "aiff", kRate, true},
    {"FLAC", 0, "flac -s -f -o {out} {in}", "flac", kRate, true},
    {"Ogg Vorbis", 0, "oggenc -Q -o {out} {in}", "ogg", kRate, true},
    {"Opus", 0, "opusenc --quiet {in} {out}", "opus", kRate, false},
    {"MP3 with info tag", 0, "lame --quiet -b 192 {in} {out}", "mp3", kRate, true},
};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
    return text.replace(text.find(key), key.size(), value);
}

TEST(TapeDecoding, EveryFormatKeepsLengthPitchAndLevel) {
    TempDir dir;
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const double seconds = 1.5;
        const std::string path = dir.path(std::string("tone.") + format.extension);
        if (format.sndfileFormat != 0) {
            ASSERT_TRUE(writeTone(path, {.seconds = seconds, .amplitude = 0.5, .rate = format.rate,
                                         .format = format.sndfileFormat}));
        } else {
            const std::string source = dir.path("source.wav");
            ASSERT_TRUE(writeTone(source, {.seconds = seconds, .amplitude = 0.5}));
            ASSERT_TRUE(run(replaced(replaced(format.encoder, "{in}", source), "{out}", path)));
        }
        const auto tape = loadTape(path.c_str(), kRate);
        ASSERT_NE(tape, nullptr);
        EXPECT_EQ(tape->channels, 2);
        const auto expectedFrames = static_cast<std::int64_t>(seconds * kRate);
        if (format.exactLength)
            EXPECT_EQ(tape->frames(), expectedFrames) << "no gap and no padding at the loop point";
        else
            EXPECT_NEAR(static_cast<double>(tape->frames()), static_cast<double>(expectedFrames), 0.002 * kRate);
        EXPECT_NEAR(frequency(*tape), 440.0, 2.0) << "plays at its own pitch";
        EXPECT_NEAR(channelRms(*tape, 0), 0.5 / std::sqrt(2.0), 0.02);
        EXPECT_NEAR(channelRms(*tape, 1), 0.5 / std::sqrt(2.0), 0.02);
    }
}

// An Ogg Vorbis or Opus tape ends where the stream's last granule position
// says, also when the whole stream fits on its first page (the shorter ones
// here) and when the last page holds short blocks (the mono bursts of noise),
// and Opus's pre-skip is dropped: at its own rate each tape is exactly as
// long as its source.
TEST(TapeDecoding, OggTapesAreExactlyAsLongAsTheirSource) {
    TempDir dir;
    struct Codec {
        const char* encoder;
        const char* extension;
        int rate;
    };
    const Codec codecs[] = {
        {"oggenc -Q -o {out} {in}", "ogg", kRate},
        {"opusenc --quiet {in} {out}", "opus", 48000},
    };
    const char* sounds[] = {"-c 2 {out} synth {s} sine 440 vol 0.5", "-c 1 {out} synth {s} pinknoise tremolo 3 40"};
    for (const Codec& codec : codecs) {
        for (const char* sound : sounds) {
            for (const int milliseconds : {300, 1000, 1500, 3000}) {
                SCOPED_TRACE(testing::Message() << milliseconds << " ms of " << sound << " in " << codec.extension);
                const std::string source = dir.path("source.wav");
                const std::string seconds = std::to_string(milliseconds / 1000.0);
                const std::string made = replaced(replaced(sound, "{s}", seconds), "{out}", source);
                ASSERT_TRUE(run("sox -R -q -n -b 16 -r " + std::to_string(codec.rate) + " " + made));
                const std::string path = dir.path(std::string("sound.") + codec.extension);
                ASSERT_TRUE(run(replaced(replaced(codec.encoder, "{in}", source), "{out}", path)));
                const auto tape = loadTape(path.c_str(), codec.rate);
                ASSERT_NE(tape, nullptr);
                EXPECT_EQ(tape->frames(), std::int64_t{milliseconds} * codec.rate / 1000);
            }
        }
    }
}

// A chained Ogg file (streams one after another, each with codebooks of its
// own) plays its first stream, whole and undamaged.
TEST(TapeDecoding, ChainedOggPlaysItsFirstStream) {
    TempDir dir;
    const std::string first = dir.path("first.wav");
    const std::string second = dir.path("second.wav");
    ASSERT_TRUE(writeTone(first, {.seconds = 2.0, .amplitude = 0.5}));
    ASSERT_TRUE(writeTone(second, {.seconds = 1.0, .frequency = 660.0, .amplitude = 0.25}));
    struct Codec {
        const char* extension;
        const char* firstEncoder;
        const char* secondEncoder;
    };
    const Codec codecs[] = {
        {"ogg", "oggenc -Q -q 3 -o {out} {in}", "oggenc -Q -q 8 -o {out} {in}"},
        {"opus", "opusenc --quiet --bitrate 64 {in} {out}", "opusenc --quiet --bitrate 160 {in} {out}"},
    };
    for (const Codec& codec : codecs) {
        SCOPED_TRACE(codec.extension);
        const std::string a = dir.path(std::string("a.") + codec.extension);
        const std::string b = dir.path(std::string("b.") + codec.extension);
        ASSERT_TRUE(run(replaced(replaced(codec.firstEncoder, "{in}", first), "{out}", a)));
        ASSERT_TRUE(run(replaced(replaced(codec.secondEncoder, "{in}", second), "{out}", b)));
        const std::string chained = dir.path(std::string("chained.") + codec.extension);
        {
            std::ofstream out(chained, std::ios::binary);
            out << std::ifstream(a, std::ios::binary).rdbuf() << std::ifstream(b, std::ios::binary).rdbuf();
        }
        const auto tape = loadTape(chained.c_str(), kRate);
        ASSERT_NE(tape, nullptr);
        EXPECT_NEAR(static_cast<double>(tape->frames()), 2.0 * kRate, 0.002 * kRate);
        EXPECT_NEAR(frequency(*tape), 440.0, 2.0);
        EXPECT_NEAR(channelRms(*tape, 0), 0.5 / std::sqrt(2.0), 0.02);

        // Bytes lost in the first stream hide neither the second stream nor where it begins.
        const std::string gap = dir.path(std::string("gap.") + codec.extension);
        {
            std::ifstream in(chained, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            std::ofstream(gap, std::ios::binary) << bytes.substr(0, 6000) << bytes.substr(7000);
        }
        const auto damaged = loadTape(gap.c_str(), kRate);
        ASSERT_NE(damaged, nullptr);
        EXPECT_LT(damaged->frames(), 2.0 * kRate + 0.002 * kRate) << "stops at the first stream's end";
        EXPECT_NEAR(frequency(*damaged), 440.0, 2.0);
    }
}

TEST(TapeDecoding, MonoStaysMono) {
    TempDir dir;
    const std::string mono = dir.path("mono.wav");
    ASSERT_TRUE(writeTone(mono, {.seconds = 0.5, .channels = 1}));
    const auto monoTape = loadTape(mono.c_str(), kRate);
    ASSERT_NE(monoTape, nullptr);
    EXPECT_EQ(monoTape->channels, 1);
    EXPECT_EQ(monoTape->bytes(), 22050 * 2);
}

// A 5.1 tape sounds on the side each of its channels sits on, whether the
// file names the places (WAV) or its container implies the usual order
// (FLAC and AIFF: WAVE's; Ogg Vorbis and Opus: Vorbis's).
TEST(TapeDecoding, SurroundIsMixedDownByWhereEachChannelSits) {
    TempDir dir;
    const std::string tone = dir.path("tone.wav");
    ASSERT_TRUE(run("sox -q -n -r 44100 -c 1 -b 16 " + tone + " synth 0.5 sine 440 vol 0.5"));
    const double rms = 0.5 / std::sqrt(2.0);
    const double side = rms / std::sqrt(2.0);
    struct Place {
        const char* name;
        const char* remix; // the tone on one of six channels, in WAVE order
        double left;
        double right;
    };
    const Place places[] = {
        {"front left", "1 0 0 0 0 0", rms, 0.0},
        {"centre", "0 0 1 0 0 0", side, side},
        {"low frequency", "0 0 0 1 0 0", 0.0, 0.0},
        {"rear right", "0 0 0 0 0 1", 0.0, side},
    };
    const std::pair<const char*, std::string> encoders[] = {
        {"wav", ""},
        {"flac", "flac -s -f -o {out} {in}"},
        {"aiff", "sox -q {in} {out}"},
        {"ogg", "oggenc -Q -o {out} {in}"},
        {"opus", "opusenc --quiet {in} {out}"},
    };
    for (const Place& place : places) {
        const std::string surround = dir.path("surround.wav");
        ASSERT_TRUE(run("sox -q " + tone + " " + surround + " remix " + place.remix));
        for (const auto& [extension, encoder] : encoders) {
            SCOPED_TRACE(std::string(place.name) + " in " + extension);
            std::string path = surround;
            if (!encoder.empty()) {
                path = dir.path(std::string("surround.") + extension);
                ASSERT_TRUE(run(replaced(replaced(encoder, "{in}", surround), "{out}", path)));
            }
            const auto tape = loadTape(path.c_str(), kRate);
            ASSERT_NE(tape, nullptr);
            ASSERT_EQ(tape->channels, 2);
            EXPECT_NEAR(channelRms(*tape, 0), place.left, 0.02);
            EXPECT_NEAR(channelRms(*tape, 1), place.right, 0.02);
        }
    }
}

TEST(TapeDecoding, OvershootIsClampedNotWrapped) {
    TempDir dir;
    const std::string path = dir.path("loud.wav");
    ASSERT_TRUE(writeFrames(path, {1.7f, -1.9f, 0.25f, -0.25f, 1.0f, -1.0f}, 2, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const auto tape = loadTape(path.c_str(), kRate);
    ASSERT_NE(tape, nullptr);
    ASSERT_EQ(tape->samples.size(), 6u);
    EXPECT_EQ(tape->samples[0], 32767);
    EXPECT_EQ(tape->samples[1], -32767);
    EXPECT_EQ(tape->samples[2], 8192);
    EXPECT_EQ(tape->samples[4], 32767);
    EXPECT_EQ(tape->samples[5], -32767);
}

} // namespace

namespace {

// 16-bit stereo frames covering the whole range, extremes included.
std::vector<std::int16_t> fullRangeFrames(std::size_t frames) {
    std::vector<std::int16_t> samples(frames * 2);
    std::uint32_t state = 12345;
    for (std::int16_t& sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(state >> 16);
    }
    samples[0] = 32767;
    samples[1] = -32768;
    return samples;
}

bool writeShorts(const std::string& path, const std::vector<std::int16_t>& samples, int rate, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const auto frames = static_cast<sf_count_t>(samples.size() / 2);
    const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
    sf_close(file);
    return ok;
}

// A tape of a 16-bit file at the output rate is the file's own samples, in
// one pass and when long enough to be decoded in two halves.
TEST(TapeDecoding, SixteenBitSourcesAtTheOutputRateAreBitExact) {
    TempDir dir;
    struct Case {
        const char* name;
        int format;
        int rate;
        double seconds;
    };
    const Case cases[] = {
        {"WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1.5},
        {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, kRate, 1.5},
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, 1.5},
        {"FLAC in halves", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, 3.0},
        {"WAV at 48 kHz in halves", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int16_t> samples = fullRangeFrames(static_cast<std::size_t>(c.seconds * c.rate));
        const std::string path = dir.path("exact");
        ASSERT_TRUE(writeShorts(path, samples, c.rate, c.format));
        const auto tape = loadTape(path.c_str(), c.rate, nullptr, kTestSplitSeconds);
        ASSERT_NE(tape, nullptr);
        ASSERT_EQ(tape->samples.size(), samples.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < samples.size(); ++i)
            differing += tape->samples[i] != samples[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
    }
}

// Each compared with the length of the source it was made from, long enough
// to be decoded in halves (where an untagged file's length is only an
// estimate): with the encoder's tag the length is exact; without it,
// libmpg123 cannot know the encoder's delay and padding, which add less than
// two MP3 frames.
TEST(TapeDecoding, Mp3IsDecodedToItsRealEnd) {
    TempDir dir;
    const std::string source = dir.path("source.wav");
    const int seconds = 3;
    ASSERT_TRUE(run("sox -q -n -r 44100 -c 2 -b 16 " + source + " synth " + std::to_string(seconds) +
                    " sine 110 pinknoise tremolo 2 90 vol 0.5"));
    const std::int64_t sourceFrames = std::int64_t{seconds} * kRate;
    struct Case {
        const char* name;
        const char* options;
        bool tagged;
    };
    const Case cases[] = {
        {"VBR with info tag", "-V2", true},
        {"VBR without info tag", "-V2 -t", false},
        {"CBR without info tag", "-b 128 -t", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("tape.mp3");
        ASSERT_TRUE(run(std::string("lame --quiet ") + c.options + " " + source + " " + path));
        const auto tape = loadTape(path.c_str(), kRate, nullptr, kTestSplitSeconds);
        ASSERT_NE(tape, nullptr);
        if (c.tagged) {
            EXPECT_EQ(tape->frames(), sourceFrames);
        } else {
            EXPECT_GE(tape->frames(), sourceFrames);
            EXPECT_LE(tape->frames(), sourceFrames + 2 * 1152);
        }
    }
}

// The whole file through the same decoder and, if its rate differs, the
// resampler, each in one pass, as 16-bit.
std::vector<std::int16_t> referenceDecode(const std::string& path, int outputRate) {
    RegularFile file;
    if (!file.open(path.c_str()))
        return {};
    const std::unique_ptr<FileDecoder> decoder = openDecoder(file);
    if (decoder == nullptr || decoder->channels() > 2)
        return {};
    const auto channels = static_cast<std::size_t>(decoder->channels());
    std::optional<Resampler> resampler;
    if (decoder->rate() != outputRate)
        resampler.emplace(decoder->rate(), outputRate, decoder->channels());
    std::vector<std::int16_t> samples;
    const auto keep = [&](const float* values, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(values[i], -1.0f, 1.0f) * 32767)));
    };
    std::vector<float> chunk(4096 * channels);
    std::size_t got = 0;
    while ((got = decoder->read(chunk.data(), 4096)) > 0) {
        if (resampler) {
            const std::vector<float>& out = resampler->process(chunk.data(), got);
            keep(out.data(), out.size());
        } else {
            keep(chunk.data(), got * channels);
        }
    }
    if (resampler) {
        const std::vector<float>& tail = resampler->process(nullptr, 0);
        keep(tail.data(), tail.size());
    }
    return samples;
}

// Long tapes are decoded in two halves at once; the halves must meet exactly.
// The tape is just long enough to be split.
TEST(TapeDecoding, LongTapesDecodedInHalvesMatchOnePass) {
    TempDir dir;
    const std::string source = dir.path("long.wav");
    ASSERT_TRUE(run("sox -q -n -r 44100 -c 2 -b 16 " + source + " synth 3 pinknoise tremolo 3 40 vol 0.5"));
    struct Case {
        const char* extension;
        std::string encoder;
        int outputRate;
    };
    const Case cases[] = {
        {"wav", "", kRate},
        {"wav", "", 48000},
        {"flac", "flac -s -f -o {out} {in}", kRate},
        {"ogg", "oggenc -Q -o {out} {in}", kRate},
        {"mp3", "lame --quiet {in} {out}", kRate},
        {"untagged.mp3", "lame --quiet -V2 -t {in} {out}", kRate},
        {"48k.wav", "sox -q {in} -r 48000 {out}", kRate},
        {"opus", "opusenc --quiet {in} {out}", kRate},
        {"opus", "opusenc --quiet {in} {out}", 48000},
        {"ogg", "oggenc -Q -o {out} {in}", 48000},
    };
    for (const auto& [extension, encoder, outputRate] : cases) {
        SCOPED_TRACE(testing::Message() << extension << " at " << outputRate << " Hz");
        std::string path = source;
        if (!encoder.empty()) {
            path = dir.path(std::string("long.") + extension);
            ASSERT_TRUE(run(replaced(replaced(encoder, "{in}", source), "{out}", path)));
        }
        const auto tape = loadTape(path.c_str(), outputRate, nullptr, kTestSplitSeconds);
        const std::vector<std::int16_t> reference = referenceDecode(path, outputRate);
        ASSERT_NE(tape, nullptr);
        ASSERT_EQ(tape->samples.size(), reference.size());
        std::size_t worstAt = 0;
        int worst = 0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const int difference = std::abs(tape->samples[i] - reference[i]);
            if (difference > worst) {
                worst = difference;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, 1) << "at frame " << worstAt / 2 << " of " << reference.size() / 2;
    }
}

} // namespace
