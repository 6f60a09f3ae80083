// With no sound server, or one that never answers, the layer fails quickly
// and quietly, and everything after fails without effect.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "bass_api.h"
#include "tape_files.h"

namespace {

// Runs `body` with stderr going to a file; returns what was printed.
template <typename Body>
std::string capturingStderr(const TempDir& dir, Body body) {
    const std::string capture = dir.path("stderr");
    // Flushes what was printed earlier, so that it goes to the real stderr and not into the
    // capture.
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* sink = std::fopen(capture.c_str(), "w");
    // Redirects descriptor 2 itself, so text that a library writes straight to it is caught as
    // well as text printed through stdio.
    dup2(fileno(sink), 2);
    body();
    // Must come before descriptor 2 is restored, or buffered text would miss the file.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(sink);
    std::ifstream in(capture);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Init against `server`: fails, within a second (with room for a loaded
// machine), printing nothing.
void expectQuickQuietFailure(const TempDir& dir, const std::string& server) {
    // Tells the PulseAudio client library which server to use. It stays set after this function
    // returns, so later calls in the test see the same address.
    setenv("PULSE_SERVER", server.c_str(), 1);
    // Starts as true, so the check below passes only if BASS_Init really returned false.
    BOOL ok = 1;
    std::chrono::milliseconds took{};
    const std::string printed = capturingStderr(dir, [&] {
        const auto start = std::chrono::steady_clock::now();
        ok = BASS_Init(-1, 44100, 0, nullptr, nullptr);
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    });
    EXPECT_FALSE(ok);
    EXPECT_LT(took.count(), 1500);
    EXPECT_EQ(printed, "");
}

TEST(NoServer, InitFailsQuicklyAndEverythingAfterFailsQuietly) {
    TempDir dir;
    // Nothing listens at this path in the fresh directory, so connecting fails at once.
    expectQuickQuietFailure(dir, "unix:" + dir.path("nobody-here"));

    const std::string tone = dir.path("tone.wav");
    // The file is real, so a failed load cannot be blamed on a missing tone.
    ASSERT_TRUE(writeTone(tone, {.seconds = 0.2}));
    const std::string printed = capturingStderr(dir, [&] {
        BASS_SetVolume(1.0f);
        BASS_INFO info{};
        EXPECT_FALSE(BASS_GetInfo(&info));
        EXPECT_GE(BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD), 1u);
        EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_BUFFER, 40)) << "kept for a later Init";
        // Loading fails with handle 0, which is then passed on: each later call has to turn down a
        // null handle without printing.
        const HSAMPLE sample = BASS_SampleLoad(0, tone.c_str(), 0, 0, 1, BASS_SAMPLE_LOOP);
        EXPECT_EQ(sample, 0u);
        const HCHANNEL channel = BASS_SampleGetChannel(sample, 0);
        EXPECT_EQ(channel, 0u);
        EXPECT_FALSE(BASS_ChannelPlay(channel, 1));
        EXPECT_FALSE(BASS_ChannelPause(channel));
        EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
        EXPECT_FALSE(BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, 0.5f));
        EXPECT_FALSE(BASS_ChannelSetPosition(channel, 0, BASS_POS_BYTE));
        // Failure has a value of its own, as 0 would be a valid position.
        EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), BASS_FAILED_POSITION);
        EXPECT_EQ(BASS_ChannelGetLength(sample, BASS_POS_BYTE), BASS_FAILED_POSITION);
        EXPECT_FALSE(BASS_SampleFree(sample));
    });
    EXPECT_EQ(printed, "");
}

TEST(NoServer, AServerThatNeverAnswersIsGivenUpWithinASecond) {
    TempDir dir;
    const std::string path = dir.path("silent-socket");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed struct supplies the ending
    // null.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Listens but does not accept. The kernel completes the connection from the backlog, so the
    // client connects and then waits for a reply, unlike in the test above.
    ASSERT_EQ(listen(listener, 4), 0);
    expectQuickQuietFailure(dir, "unix:" + path);
    // Closed after the check, because closing sooner would end the wait being tested.
    close(listener);
}

} // namespace
