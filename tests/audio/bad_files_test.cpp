// Files a performer might pick by mistake, or that broke on the way: loading
// never crashes (this runs under the sanitizers too), never prints, and a file
// with no sound in it yields no tape.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <string>

#include "tape_files.h"
#include "tape_loader.h"

using spoolwave::audio::loadTape;

namespace {

constexpr int kRate = 44100;

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

// Loads with stderr captured; returns the tape's frame count (0: no tape) and what was printed.
std::int64_t loadCapturingStderr(const std::string& path, std::string& printed, const std::string& capture) {
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* sink = std::fopen(capture.c_str(), "w");
    dup2(fileno(sink), 2);
    const auto tape = loadTape(path.c_str(), kRate);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(sink);
    printed = readAll(capture);
    return tape != nullptr ? tape->frames() : 0;
}

TEST(BadFiles, NothingDecodableYieldsNoTapeAndNoNoise) {
    TempDir dir;
    const std::string wav = dir.path("good.wav");
    ASSERT_TRUE(writeTone(wav, {.seconds = 0.0001}));
    const std::string header = readAll(wav).substr(0, 44);
    const std::string emptyWav = dir.path("empty-data.wav");
    ASSERT_TRUE(writeFrames(emptyWav, {}, 2, kRate));

    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "These are the set list notes, not a tape.\n"},
        {"random bytes", randomBytes(65536, 1)},
        {"WAV header, random data size", header.substr(0, 40) + randomBytes(4, 2)},
        {"RIFF then noise", "RIFF\x24\x10\0\0WAVEfmt " + randomBytes(4000, 3)},
        {"FLAC marker then noise", "fLaC" + randomBytes(4000, 4)},
        {"Ogg page then noise", std::string("OggS\0\x02", 6) + randomBytes(4000, 5)},
        {"MP3 frame syncs then noise", "\xff\xfb\x90\x64" + randomBytes(4000, 6) + "\xff\xfb\x90\x64" + randomBytes(4000, 7)},
        {"ID3 tag then noise", "ID3\x04\0\0\0\0\0\x10" + randomBytes(4000, 8)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string path = dir.path("bad");
        writeBytes(path, bytes);
        std::string printed;
        EXPECT_EQ(loadCapturingStderr(path, printed, dir.path("stderr")), 0);
        EXPECT_EQ(printed, "");
    }
    std::string printed;
    EXPECT_EQ(loadCapturingStderr(emptyWav, printed, dir.path("stderr")), 0) << "a WAV without frames";
    EXPECT_EQ(loadCapturingStderr(dir.path("missing.wav"), printed, dir.path("stderr")), 0);
    EXPECT_EQ(printed, "");
}

TEST(BadFiles, TruncatedFilesOfEachFormatLoadWhatTheyHoldOrNothing) {
    TempDir dir;
    const double seconds = 2.0;
    const std::string source = dir.path("source.wav");
    ASSERT_TRUE(writeTone(source, {.seconds = seconds, .frequency = 330.0}));
    const std::pair<const char*, std::string> encoders[] = {
        {"wav", ""},
        {"aiff", "sox {in} {out}"},
        {"flac", "flac -s -f -o {out} {in}"},
        {"ogg", "oggenc -Q -o {out} {in}"},
        {"opus", "opusenc --quiet {in} {out}"},
        {"mp3", "lame --quiet {in} {out}"},
    };
    for (const auto& [extension, encoder] : encoders) {
        const std::string whole = dir.path(std::string("whole.") + extension);
        if (encoder.empty()) {
            ASSERT_TRUE(writeTone(whole, {.seconds = seconds, .frequency = 330.0}));
        } else {
            std::string command = encoder;
            command.replace(command.find("{in}"), 4, source);
            command.replace(command.find("{out}"), 5, whole);
            ASSERT_TRUE(run(command)) << command;
        }
        const std::string bytes = readAll(whole);
        for (const std::size_t keep : {std::size_t{4}, std::size_t{60}, std::size_t{600}, bytes.size() / 10,
                                       bytes.size() / 2, bytes.size() - 1}) {
            SCOPED_TRACE(testing::Message() << extension << " cut to " << keep << " of " << bytes.size() << " bytes");
            const std::string path = dir.path(std::string("cut.") + extension);
            writeBytes(path, bytes.substr(0, keep));
            std::string printed;
            const std::int64_t frames = loadCapturingStderr(path, printed, dir.path("stderr"));
            EXPECT_LE(frames, static_cast<std::int64_t>(seconds * kRate) + 2000);
            EXPECT_EQ(printed, "");
        }
        SCOPED_TRACE(extension);
        std::string printed;
        EXPECT_NEAR(static_cast<double>(loadCapturingStderr(whole, printed, dir.path("stderr"))), seconds * kRate, 100);
    }
}

// Sets the checksum of the Ogg page at `at` to match its bytes.
void sealOggPage(std::string& bytes, std::size_t at) {
    const std::size_t segments = static_cast<unsigned char>(bytes[at + 26]);
    std::size_t length = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i)
        length += static_cast<unsigned char>(bytes[at + 27 + i]);
    for (std::size_t i = 22; i < 26; ++i)
        bytes[at + i] = 0;
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + 22 + i] = static_cast<char>(crc >> (8 * i));
}

// Damage that the pages' checksums do not catch, in the headers or in the
// audio, and bytes lost between pages, of tapes long enough to be decoded in
// two halves: each loads what it holds or nothing, and never brings the deck down.
TEST(BadFiles, DamagedOggStreamsWithSoundChecksums) {
    TempDir dir;
    const std::string source = dir.path("source.wav");
    ASSERT_TRUE(run("sox -R -q -n -r 44100 -c 2 -b 16 " + source + " synth 25 pinknoise tremolo 3 40 vol 0.5"));
    const std::pair<const char*, std::string> encoders[] = {
        {"ogg", "oggenc -Q -o {out} {in}"},
        {"opus", "opusenc --quiet {in} {out}"},
    };
    for (const auto& [extension, encoder] : encoders) {
        const std::string whole = dir.path(std::string("whole.") + extension);
        std::string command = encoder;
        command.replace(command.find("{in}"), 4, source);
        command.replace(command.find("{out}"), 5, whole);
        ASSERT_TRUE(run(command)) << command;
        const std::string bytes = readAll(whole);
        const std::size_t second = bytes.find("OggS", 4);
        ASSERT_NE(second, std::string::npos);
        // The second page holds the comments (and Vorbis's codebooks); later ones hold sound.
        for (const std::size_t at : {second + 60, second + 400, second + 954, second + 2000, bytes.size() / 2}) {
            SCOPED_TRACE(testing::Message() << extension << " damaged at " << at);
            std::string damaged = bytes;
            for (std::size_t i = at; i < at + 4; ++i)
                damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
            const std::size_t page = damaged.rfind("OggS", at);
            sealOggPage(damaged, page);
            const std::string path = dir.path(std::string("damaged.") + extension);
            writeBytes(path, damaged);
            std::string printed;
            EXPECT_LE(loadCapturingStderr(path, printed, dir.path("stderr")), 25 * kRate + 2000);
            EXPECT_EQ(printed, "");
        }
        SCOPED_TRACE(testing::Message() << extension << " with a stretch cut out of its middle");
        const std::string path = dir.path(std::string("gap.") + extension);
        writeBytes(path, bytes.substr(0, bytes.size() / 2) + bytes.substr(bytes.size() / 2 + 3000));
        std::string printed;
        const std::int64_t frames = loadCapturingStderr(path, printed, dir.path("stderr"));
        EXPECT_GT(frames, 23 * kRate) << "the pages after the gap play";
        EXPECT_LE(frames, 25 * kRate + 2000);
        EXPECT_EQ(printed, "");
    }
}

// A pipe, a device or a directory chosen as the tape is refused at once: the
// deck must not freeze waiting for a writer, nor read a device without end.
TEST(BadFiles, OnlyRegularFilesAreRead) {
    TempDir dir;
    const std::string fifo = dir.path("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string tone = dir.path("tone.wav");
    ASSERT_TRUE(writeTone(tone, {.seconds = 0.5}));
    const std::string toTone = dir.path("to-tone.wav");
    const std::string toFifo = dir.path("to-pipe.wav");
    std::filesystem::create_symlink(tone, toTone);
    std::filesystem::create_symlink(fifo, toFifo);

    const std::pair<std::string, bool> cases[] = {
        {fifo, false},        {toFifo, false}, {"/dev/zero", false}, {"/dev/urandom", false},
        {dir.path(""), false}, {toTone, true},
    };
    for (const auto& [path, loads] : cases) {
        SCOPED_TRACE(path);
        auto loading = std::async(std::launch::async, [&path] { return loadTape(path.c_str(), kRate) != nullptr; });
        const bool answered = loading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(answered) << "loading blocked";
        if (!answered) {
            // Let a load stuck opening the pipe go on, to the pipe's end.
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close(writer);
        }
        EXPECT_EQ(loading.get(), loads);
    }
}

// A tape whose 16-bit PCM would take more than half of the physical memory is
// refused before decoding begins: a 1 kHz 8-bit WAV (sparse on disk) grows
// 88-fold on its way to a 44.1 kHz mono tape.
TEST(BadFiles, TapesTooLargeForMemoryAreRefused) {
    const auto physical = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE));
    const double dataBytes = physical / 2 / 88.2 * 1.25;
    if (dataBytes > 4e9)
        GTEST_SKIP() << "more memory than a WAV file can outgrow";
    TempDir dir;
    const std::string path = dir.path("huge.wav");
    const auto data = static_cast<std::uint32_t>(dataBytes);
    std::string header = "RIFF";
    const auto put = [&header](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(36 + data, 4);
    header += "WAVEfmt ";
    put(16, 4);   // fmt chunk size
    put(1, 2);    // PCM
    put(1, 2);    // mono
    put(1000, 4); // frames per second
    put(1000, 4); // bytes per second
    put(1, 2);    // bytes per frame
    put(8, 2);    // bits per sample
    header += "data";
    put(data, 4);
    writeBytes(path, header);
    std::filesystem::resize_file(path, header.size() + data);

    EXPECT_EQ(loadTape(path.c_str(), kRate), nullptr);
}

} // namespace
