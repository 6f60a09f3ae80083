// Which output BASS_Init opens: JACK when asked for or when a JACK server
// runs, PulseAudio otherwise; JACK asked for and absent fails like a missing
// sound server, and no JACK server is ever started.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "bass_api.h"
#include "engine.h"
#include "jack_output.h"
#include "jack_recording.h"
#include "pulse_output.h"
#include "tape_files.h"

using namespace spoolwave::audio;

namespace {

// Each test sets the process-wide output choice or server name, calls BASS_Init, then looks at the
// output the engine holds. Both the engine and the choice outlive a test, so TearDown drops the
// engine and puts the choice back to Auto for the next one.
class OutputChoice : public testing::Test {
protected:
    void TearDown() override {
        setEngine(nullptr);
        chooseOutput(OutputKind::Auto);
    }
    static void noJackServer() {
        // The process id in the name keeps it from matching a JACK server that is really running,
        // so a client looking for the default server finds none.
        setenv("JACK_DEFAULT_SERVER", ("spoolwave-nobody-" + std::to_string(getpid())).c_str(), 1);
    }
};

TEST_F(OutputChoice, AutoTakesARunningJackServerWithItsPeriod) {
    ASSERT_TRUE(useTestJackServer());
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    auto* jack = dynamic_cast<JackOutput*>(&engine()->output());
    ASSERT_NE(jack, nullptr);
    // The test server runs 512 frames a period at 44.1 kHz: 11.6 ms.
    EXPECT_EQ(jack->periodFrames(), 512u);
    // The period is told in whole milliseconds, rounded up: 512 / 44100 s is 11.61 ms, so 12,
    // where truncation would give 11.
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD), 12u);
    BASS_INFO info{};
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.minbuf, 12u);
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_BUFFER, 6)) << "the deck's buffer request is taken as it is";
}

TEST_F(OutputChoice, AutoWithoutJackTakesPulseAudio) {
    noJackServer();
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_NE(dynamic_cast<PulseOutput*>(&engine()->output()), nullptr);
}

TEST_F(OutputChoice, JackAskedForWithoutAServerFailsQuicklyAndQuietly) {
    noJackServer();
    chooseOutput(OutputKind::Jack);
    TempDir dir;
    const std::string capture = dir.path("stderr");
    std::fflush(stderr);
    // Swapping descriptor 2 itself, not the stream, also catches what the JACK library writes to
    // stderr; the duplicate is the way back.
    const int saved = dup(2);
    FILE* sink = std::fopen(capture.c_str(), "w");
    dup2(fileno(sink), 2);
    const auto start = std::chrono::steady_clock::now();
    const BOOL ok = BASS_Init(-1, 44100, 0, nullptr, nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    std::fflush(stderr);
    // Flushed first, so that text still buffered lands in the capture and not on the restored
    // stderr.
    dup2(saved, 2);
    close(saved);
    std::fclose(sink);
    std::ifstream in(capture);
    const std::string printed{std::istreambuf_iterator<char>(in), {}};

    EXPECT_FALSE(ok) << "not PulseAudio in its place";
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1500);
    EXPECT_EQ(printed, "");
}

} // namespace
