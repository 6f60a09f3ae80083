// The layer's functions as the deck calls them, against the test sound server.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "bass_api.h"
#include "tape_files.h"
#include "wait.h"

using namespace std::chrono_literals;

namespace {

// Plays short generated tones through the BASS calls on a live output and checks what the calls
// answer right after one another. The output is opened once for the whole suite, so the tests
// share it and its buffer setting. A test writes a WAV file into its own temporary directory,
// loads it as a sample, takes the sample's channel, drives that channel and frees the sample at
// the end. Where sound needs real time to move or finish, the test polls with a limit or sleeps
// for a fixed time.
class ChannelApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        const DWORD period = BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD);
        BASS_INFO info{};
        ASSERT_TRUE(BASS_GetInfo(&info));
        // The buffer is the update period plus the device's minimum, so both must be read after
        // Init; ReportsWhatTheStreamHas checks that the sum reads back unchanged.
        ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_BUFFER, period + info.minbuf));
    }

    // Loops unless told otherwise, and allows one playback at a time. A second load in the same
    // test overwrites tone.wav. A failed write is only an EXPECT, since ASSERT cannot be used in a
    // function that returns a value.
    HSAMPLE load(const ToneSpec& spec, DWORD flags = BASS_SAMPLE_LOOP) {
        const std::string path = dir.path("tone.wav");
        EXPECT_TRUE(writeTone(path, spec));
        return BASS_SampleLoad(0, path.c_str(), 0, 0, 1, flags);
    }

    TempDir dir;
};

TEST_F(ChannelApi, ReportsWhatTheStreamHas) {
    const DWORD period = BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD);
    BASS_INFO info{};
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_GE(period, 1u);
    EXPECT_LE(period, 50u);
    EXPECT_GE(info.minbuf, 1u);
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_BUFFER), period + info.minbuf);
    // The suite's Init still holds, so another one is refused.
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << "a second Init";
}

TEST_F(ChannelApi, EachCallIsVisibleToTheNext) {
    const HSAMPLE sample = load({.seconds = 2.0, .channels = 2});
    ASSERT_NE(sample, 0u);
    const HCHANNEL channel = BASS_SampleGetChannel(sample, 0);
    ASSERT_NE(channel, 0u);
    // 2 s × 44100 frames × 4 bytes (16-bit stereo) = 352800, the same through the sample handle
    // and its channel.
    EXPECT_EQ(BASS_ChannelGetLength(sample, BASS_POS_BYTE), 2u * 44100 * 4);
    EXPECT_EQ(BASS_ChannelGetLength(channel, BASS_POS_BYTE), 2u * 44100 * 4);

    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(channel, 0));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    // 4 × 4410 bytes is 0.1 s of sound.
    EXPECT_TRUE(waitFor([&] { return BASS_ChannelGetPosition(channel, BASS_POS_BYTE) > 4 * 4410; }, 2s))
        << "the heard position moves";

    // Frames are 4 bytes, so 100003 lies inside frame 25000, which begins at byte 100000.
    ASSERT_TRUE(BASS_ChannelSetPosition(channel, 100003, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 100000u) << "rounded down to a frame, at once";

    ASSERT_TRUE(BASS_ChannelPause(channel));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    ASSERT_TRUE(BASS_ChannelSetPosition(channel, 0, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 0u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 0u) << "a paused tape stays where it was put";
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);

    // Close to the top of the unsigned 64-bit range: read as signed it would be -6. It must clamp
    // to 352800, and not wrap to 0 although the sample loops.
    ASSERT_TRUE(BASS_ChannelSetPosition(channel, ~QWORD{0} - 5, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 2u * 44100 * 4) << "past the end is the end";
    EXPECT_TRUE(BASS_SampleFree(sample));
}

TEST_F(ChannelApi, OncePassEndsAndRestarts) {
    // Flags 0 replace the looping default, so a pass ends by itself.
    const HSAMPLE sample = load({.seconds = 0.3, .channels = 1}, 0);
    const HCHANNEL channel = BASS_SampleGetChannel(sample, 0);
    EXPECT_EQ(BASS_ChannelGetLength(sample, BASS_POS_BYTE), 13230u * 2) << "mono stays mono";
    ASSERT_TRUE(BASS_ChannelPlay(channel, 1));
    EXPECT_TRUE(waitFor([&] { return BASS_ChannelIsActive(channel) == BASS_ACTIVE_STOPPED; }, 3s));
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), 0u) << "an ended pass stands at its beginning";
    ASSERT_TRUE(BASS_ChannelPlay(channel, 1));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(waitFor([&] { return BASS_ChannelIsActive(channel) == BASS_ACTIVE_STOPPED; }, 3s));

    // Loop flag switched back on, then a plain play: it plays again and keeps going.
    EXPECT_EQ(BASS_ChannelFlags(channel, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP), BASS_SAMPLE_LOOP);
    ASSERT_TRUE(BASS_ChannelPlay(channel, 0));
    // More than two passes of 0.3 s, so still playing here means it looped.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    // The third argument masks which flags change; the result is the flags afterwards, so 0 means
    // the loop is off, not an error.
    EXPECT_EQ(BASS_ChannelFlags(channel, 0, BASS_SAMPLE_LOOP), 0u);
    EXPECT_TRUE(waitFor([&] { return BASS_ChannelIsActive(channel) == BASS_ACTIVE_STOPPED; }, 3s))
        << "loop switched off while playing: the current pass ends";
    BASS_SampleFree(sample);
}

TEST_F(ChannelApi, BadAndFreedHandlesFailWithoutEffect) {
    const HSAMPLE sample = load({.seconds = 0.5});
    const HCHANNEL channel = BASS_SampleGetChannel(sample, 0);
    ASSERT_TRUE(BASS_ChannelPlay(channel, 0));
    // Freed while it plays, so both of its handles die in use.
    ASSERT_TRUE(BASS_SampleFree(sample));
    const HSAMPLE next = load({.seconds = 0.5});
    ASSERT_NE(next, 0u);
    const HCHANNEL nextChannel = BASS_SampleGetChannel(next, 0);
    EXPECT_NE(next, sample);
    EXPECT_NE(nextChannel, channel);

    // Zero, the two freed handles and two made-up values.
    for (const DWORD handle : {DWORD{0}, sample, channel, DWORD{0x12345678}, ~DWORD{0}}) {
        SCOPED_TRACE(handle);
        EXPECT_FALSE(BASS_ChannelPlay(handle, 1));
        EXPECT_FALSE(BASS_ChannelPause(handle));
        EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_STOPPED);
        // All ones marks failure here, because 0 is a valid answer meaning no flags.
        EXPECT_EQ(BASS_ChannelFlags(handle, 0, BASS_SAMPLE_LOOP), ~DWORD{0});
        EXPECT_FALSE(BASS_ChannelSetAttribute(handle, BASS_ATTRIB_VOL, 0.5f));
        EXPECT_FALSE(BASS_ChannelSetPosition(handle, 0, BASS_POS_BYTE));
        EXPECT_EQ(BASS_ChannelGetPosition(handle, BASS_POS_BYTE), BASS_FAILED_POSITION);
        EXPECT_FALSE(BASS_SampleFree(handle));
        EXPECT_EQ(BASS_SampleGetChannel(handle, 0), 0u);
    }
    EXPECT_EQ(BASS_ChannelGetLength(0, BASS_POS_BYTE), BASS_FAILED_POSITION);
    EXPECT_EQ(BASS_ChannelGetLength(sample, BASS_POS_BYTE), BASS_FAILED_POSITION);
    // It was never played, so any other state would mean an old handle had reached it.
    EXPECT_EQ(BASS_ChannelIsActive(nextChannel), BASS_ACTIVE_STOPPED) << "the new tape was not touched";
    EXPECT_EQ(BASS_ChannelGetLength(next, BASS_POS_BYTE), 4u * 22050);
    // NaN fails every ordered comparison, so a check for "below minimum or above maximum" alone
    // would let it through.
    EXPECT_FALSE(BASS_ChannelSetAttribute(nextChannel, BASS_ATTRIB_VOL, std::nanf("")));
    EXPECT_FALSE(BASS_ChannelSetAttribute(nextChannel, 99, 0.5f));
    BASS_SampleFree(next);
}

TEST_F(ChannelApi, LoadsAPathWithNonAsciiCharacters) {
    // The note sign lies outside Latin-1, so a path squeezed into that character set could not
    // name this file.
    const std::string path = dir.path("Bänd – Ünïcode ♪.wav");
    ASSERT_TRUE(writeTone(path, {.seconds = 0.25}));
    const HSAMPLE sample = BASS_SampleLoad(0, path.c_str(), 0, 0, 1, 0);
    EXPECT_NE(sample, 0u);
    BASS_SampleFree(sample);
}

} // namespace
