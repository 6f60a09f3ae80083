// The layer while its sound server is away, on the offline output: every call
// acts at once (the mixer takes each command as it comes), nothing moves on
// unheard, and once the server is back the tape plays on from exactly where
// the calls left it.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "bass_api.h"
#include "engine.h"
#include "offline_output.h"
#include "sound_server.h"
#include "tape_files.h"
#include "wait.h"

using namespace spoolwave::audio;
using namespace std::chrono_literals;

namespace {

constexpr double kRate = 44100;

// The tone writeTone makes, at a frame of the tape.
float toneAt(std::int64_t frame) { return static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * frame / kRate)); }

TEST(ServerAway, CallsActAtOnceAndTheTapePlaysOnFromWhereTheyLeftIt) {
    chooseOutput(OutputKind::Offline);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    TempDir dir;
    const std::string path = dir.path("tone.wav");
    ASSERT_TRUE(writeTone(path, {.seconds = 1.0}));
    const HCHANNEL channel = BASS_SampleGetChannel(BASS_SampleLoad(0, path.c_str(), 0, 0, 1, BASS_SAMPLE_LOOP), 0);
    const HSAMPLE other = BASS_SampleLoad(0, path.c_str(), 0, 0, 1, BASS_SAMPLE_LOOP);
    ASSERT_TRUE(BASS_ChannelPlay(channel, 0));
    ASSERT_TRUE(BASS_ChannelPlay(BASS_SampleGetChannel(other, 0), 0));
    offlineOutput()->render(4410);
    EXPECT_EQ(soundServer(), SoundServer::Up);

    offlineOutput()->fail();
    EXPECT_EQ(soundServer(), SoundServer::Lost);
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 4410u * 4);
    // More commands than the queue holds: none finds it full.
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, i % 2 == 0 ? 0.5f : 1.0f)) << i;
    ASSERT_TRUE(BASS_ChannelSetPosition(channel, 10000 * 4, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 10000u * 4);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    const auto otherSlot = engine()->handles().sample(other);
    ASSERT_TRUE(otherSlot);
    ASSERT_TRUE(BASS_SampleFree(other));
    BASS_ChannelIsActive(channel);
    EXPECT_EQ(engine()->handles()[*otherSlot].tape, nullptr) << "a freed playing tape is let go at once";

    OfflineOutput::serverBack();
    ASSERT_TRUE(waitFor([] { return soundServer() == SoundServer::Up; }, 3s, [] { std::this_thread::sleep_for(10ms); }))
        << "the layer did not come back";
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 10000u * 4);
    const std::vector<float> heard = offlineOutput()->render(4410);
    const std::size_t ramp = static_cast<std::size_t>(engine()->mixer().rampFrames());
    for (std::size_t i = ramp; i < 4410; ++i)
        ASSERT_NEAR(heard[2 * i], toneAt(10000 + static_cast<std::int64_t>(i)), 1e-3) << "frame " << i;
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), (10000u + 4410) * 4);
}

} // namespace
