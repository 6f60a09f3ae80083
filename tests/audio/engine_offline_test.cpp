// The layer's functions on the offline output: what the callback renders,
// block by block, with the test's own clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "bass_api.h"
#include "engine.h"
#include "offline_output.h"
#include "tape_files.h"

using namespace spoolwave::audio;

namespace {

class EngineOffline : public testing::Test {
protected:
    static void SetUpTestSuite() {
        chooseOutput(OutputKind::Offline);
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    }

    static OfflineOutput& output() { return *offlineOutput(); }

    HSAMPLE load(const ToneSpec& spec, const std::string& name = "tone.wav") {
        const std::string path = dir_.path(name);
        EXPECT_TRUE(writeTone(path, spec));
        return BASS_SampleLoad(0, path.c_str(), 0, 0, 1, BASS_SAMPLE_LOOP);
    }
    static std::optional<std::size_t> slotOf(HSAMPLE sample) { return engine()->handles().sample(sample); }
    static bool silent(const std::vector<float>& block) {
        return std::all_of(block.begin(), block.end(), [](float v) { return v == 0.0f; });
    }
    // Renders until every tape that was freed has been let go of and retired.
    static void renderUntilRetired() {
        for (int i = 0; i < 20; ++i) {
            output().render(441);
            BASS_ChannelIsActive(0);  // any call retires what the callback let go of
        }
    }

    TempDir dir_;
};

// A tape of more than 4 MB lives in its own mapping: read after it is freed,
// it faults at once, with or without a sanitizer.
TEST_F(EngineOffline, AFreeThatFindsTheQueueFullWaitsUntilTheCallbackLetsGo) {
    const HSAMPLE sample = load({.seconds = 30.0});
    const HCHANNEL channel = BASS_SampleGetChannel(sample, 0);
    ASSERT_TRUE(BASS_ChannelPlay(channel, 0));
    ASSERT_FALSE(silent(output().render(441)));

    int queued = 0;
    while (BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, queued % 2 == 0 ? 0.9f : 1.0f))
        ++queued;
    ASSERT_LT(queued, 2000) << "the queue never filled";
    const auto slot = slotOf(sample);
    EXPECT_TRUE(BASS_SampleFree(sample));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED) << "its handles are gone at once";

    EXPECT_FALSE(silent(output().render(4410))) << "the callback still plays the tape it holds";
    renderUntilRetired();
    EXPECT_TRUE(silent(output().render(441)));
    const HSAMPLE next = load({.seconds = 0.5}, "next.wav");
    EXPECT_EQ(slotOf(next), slot) << "the freed tape's slot was retired for reuse";
    BASS_SampleFree(next);
    renderUntilRetired();
}

// The freed tape's slot holds the next tape; the old handles must not reach it.
TEST_F(EngineOffline, FreedHandlesNeverReachTheTapeThatTookTheirSlot) {
    const HSAMPLE first = load({.seconds = 0.5}, "first.wav");
    const HCHANNEL firstChannel = BASS_SampleGetChannel(first, 0);
    const auto slot = slotOf(first);
    ASSERT_TRUE(BASS_SampleFree(first));
    renderUntilRetired();
    const HSAMPLE second = load({.seconds = 1.0}, "second.wav");
    const HCHANNEL secondChannel = BASS_SampleGetChannel(second, 0);
    ASSERT_EQ(slotOf(second), slot);

    EXPECT_FALSE(BASS_ChannelPlay(firstChannel, 0));
    EXPECT_FALSE(BASS_ChannelSetAttribute(firstChannel, BASS_ATTRIB_VOL, 0.5f));
    EXPECT_EQ(BASS_ChannelGetLength(first, BASS_POS_BYTE), BASS_FAILED_POSITION);
    EXPECT_FALSE(BASS_SampleFree(first));
    EXPECT_EQ(BASS_ChannelIsActive(secondChannel), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetLength(second, BASS_POS_BYTE), 44100u * 4);
    EXPECT_TRUE(silent(output().render(441)));
    BASS_SampleFree(second);
    renderUntilRetired();
}

} // namespace
