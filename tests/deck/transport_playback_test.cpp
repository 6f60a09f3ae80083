// Play/Pause, Stop, Loop/Once and the cue start on a real tape, heard through
// the test sound server.
#include <gtest/gtest.h>

#include "deck_test.h"
#include "tape_listening.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

class TransportPlayback : public testing::Test {
protected:
    void SetUp() override {
        resetDeckToStartState();
        ASSERT_TRUE(writeTone(dir_.path("tone.wav"), ToneSpec{.seconds = 3.0}));
        ASSERT_TRUE(writeTone(dir_.path("short.wav"), ToneSpec{.seconds = 0.6}));
    }
    void TearDown() override {
        BASS_ChannelPause(channel);
        resetDeckToStartState();
    }

    void load(const char* name, bool once = false) {
        setOnceMode(once);
        deck().OpenTape(dir_.path(name), name);
        ASSERT_EQ(deck().WxStatusBar1->GetStatusText(0), name);
    }
    static wxString transportWord() { return deck().WxStatusBar1->GetStatusText(1); }
    static bool stopsWithin(std::chrono::milliseconds timeout) {
        return pumpUntil([] { return BASS_ChannelIsActive(channel) == BASS_ACTIVE_STOPPED; }, timeout);
    }

    TempDir dir_;
};

TEST_F(TransportPlayback, LoopModePlayPausesAndResumesWhereItStood) {
    load("tone.wav");
    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(transportWord(), "Playing");
    EXPECT_GT(heardFor(300ms).loudest(), kHeard);

    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(transportWord(), "Paused");
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    EXPECT_LT(heardFor(300ms).loudest(), kSilent);
    const QWORD pausedAt = positionOf(channel);
    EXPECT_GT(pausedAt, kBytesPerSecond / 4);

    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(transportWord(), "Playing");
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_GE(positionOf(channel), pausedAt);
    EXPECT_LT(positionOf(channel), pausedAt + kBytesPerSecond / 10);
    EXPECT_GT(heardFor(300ms).loudest(), kHeard);
}

TEST_F(TransportPlayback, OnceModePlayAlwaysStartsThePassAgain) {
    load("tone.wav", true);
    pressButton(&spoolwaveFrm::WxButton1Click);
    pumpFor(500ms);
    ASSERT_GT(positionOf(channel), kBytesPerSecond / 4);
    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(transportWord(), "Playing");
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_LT(positionOf(channel), kBytesPerSecond / 10);
}

TEST_F(TransportPlayback, AOncePassStopsAndPlayStartsItAgain) {
    load("short.wav", true);
    pressButton(&spoolwaveFrm::WxButton1Click);
    ASSERT_TRUE(stopsWithin(3s));
    EXPECT_LT(heardFor(300ms).loudest(), kSilent);

    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_GT(heardFor(200ms).loudest(), kHeard);
}

TEST_F(TransportPlayback, ToggleActsOnThePlayingTapeAtOnce) {
    load("short.wav");
    pressButton(&spoolwaveFrm::WxButton1Click);
    // Looping: it plays on past several lengths of the tape.
    EXPECT_FALSE(stopsWithin(1500ms));
    EXPECT_GT(heardFor(300ms).loudest(), kHeard);

    setOnceMode(true);
    ASSERT_TRUE(stopsWithin(2s));
    EXPECT_LT(heardFor(300ms).loudest(), kSilent);
}

TEST_F(TransportPlayback, StopRewindsAndSilencesAndPlayResumesFromTheTop) {
    load("tone.wav");
    pressButton(&spoolwaveFrm::WxButton1Click);
    pumpFor(500ms);
    pressButton(&spoolwaveFrm::WxButton2Click);
    EXPECT_EQ(transportWord(), "Stopped");
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(positionOf(channel), 0u);
    EXPECT_LT(heardFor(300ms).loudest(), kSilent);

    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_LT(positionOf(channel), kBytesPerSecond / 10);
}

TEST_F(TransportPlayback, CueStartPlaysAnArmedDeckFromTheTopOnce) {
    load("tone.wav");
    pressButton(&spoolwaveFrm::WxButton1Click);
    pumpFor(500ms);
    pressButton(&spoolwaveFrm::WxButton1Click);
    ASSERT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);

    spoolwave::sync = 0;
    deck().PlayLoop();
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    EXPECT_LT(heardFor(300ms).loudest(), kSilent);

    spoolwave::sync = 1;
    deck().PlayLoop();
    EXPECT_EQ(spoolwave::sync, 0);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_LT(positionOf(channel), kBytesPerSecond / 10);
    EXPECT_GT(heardFor(300ms).loudest(), kHeard);
}

}  // namespace
