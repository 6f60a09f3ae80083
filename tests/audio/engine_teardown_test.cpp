// The layer torn down while a tape plays, as a closing deck tears it down:
// the sound server's thread stops before the tape it reads is freed. A tape
// has a mapping of its own, so a read after the free is a crash, and under
// the sanitizer a report, not a quiet wrong sample.
#include <gtest/gtest.h>

#include "bass_api.h"
#include "engine.h"
#include "tape_files.h"
#include "wait.h"

using namespace spoolwave::audio;
using namespace std::chrono_literals;

TEST(EngineTeardown, WhileATapePlaysTheOutputStopsBeforeTheTapeIsFreed) {
    TempDir dir;
    const std::string tape = dir.path("tape.wav");
    ASSERT_TRUE(writeTone(tape, ToneSpec{.seconds = 2.0, .amplitude = 0.0}));  // silent: nobody's recording hears it
    chooseOutput(OutputKind::Pulse);
    constexpr int kTeardowns = 50;
    for (int i = 0; i < kTeardowns; ++i) {
        SCOPED_TRACE(testing::Message() << "teardown " << i + 1);
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        const HSAMPLE sample = BASS_SampleLoad(0, tape.c_str(), 0, 0, 1, BASS_SAMPLE_LOOP);
        const HCHANNEL channel = BASS_SampleGetChannel(sample, 0);
        ASSERT_NE(channel, 0u);
        ASSERT_TRUE(BASS_ChannelPlay(channel, 0));
        // Torn down a little later each time, so that it meets the callback at every point.
        const std::int64_t mixed = engine()->mixer().timing().mixed();
        ASSERT_TRUE(waitFor([&] { return engine()->mixer().timing().mixed() > mixed + 64 * (i % 8); }, 5s));
        setEngine(nullptr);
    }
    chooseOutput(OutputKind::Auto);
}
