// Play/Pause, Stop, Loop/Once and the cue start on a real tape, as rendered.
#include <gtest/gtest.h>

#include "deck_test.h"
#include "rendered_sound.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

// Drives the deck through its own handlers on tapes written for each test. The sound advances by
// the frames render() asks for, so positions and samples can be compared exactly instead of by
// waiting.
class TransportPlayback : public testing::Test {
protected:
    void SetUp() override {
        resetDeckToStartState();
        ASSERT_TRUE(writeTone(dir_.path("tone.wav"), ToneSpec{.seconds = 3.0}));
        ASSERT_TRUE(writeTone(dir_.path("short.wav"), ToneSpec{.seconds = 0.6}));
    }
    // A paused channel still fades out over the next frames, so a tenth of a second is rendered to
    // use up that tail before the deck is reset.
    void TearDown() override {
        BASS_ChannelPause(channel);
        render(kRate / 10);
        resetDeckToStartState();
    }

    // Sets the mode before the tape is opened, then keeps the decoded samples in tape_ as the
    // reference for playsTape().
    void load(const char* name, bool once = false) {
        setOnceMode(once);
        ASSERT_TRUE(openTape(dir_.path(name), name));
        // openTape() also returns true for a file that cannot be decoded; the name in field 0 is
        // what shows that the load worked.
        ASSERT_EQ(deck().WxStatusBar1->GetStatusText(0), name);
        tape_ = readTape(dir_.path(name));
    }
    static wxString transportWord() { return deck().WxStatusBar1->GetStatusText(1); }
    static bool stopped() { return BASS_ChannelIsActive(channel) == BASS_ACTIVE_STOPPED; }

    TempDir dir_;
    TapeSamples tape_;
};

TEST_F(TransportPlayback, LoopModePlayPausesAndResumesWhereItStood) {
    load("tone.wav");
    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(transportWord(), "Playing");
    EXPECT_TRUE(playsTape(render(kRate / 2), 0, kRate / 2, tape_, 0)) << "from the first sample, at once";

    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(transportWord(), "Paused");
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    const Rendered fading = render(kRate / 10);
    EXPECT_FALSE(fading.silent()) << "a pause fades out, it does not cut";
    EXPECT_TRUE(fading.silent(kRate / 100)) << "and is silent within a period";
    // The tape keeps moving during the fade-out, so it stands a little past the half second
    // played, but by less than a hundredth of a second.
    const QWORD pausedAt = positionOf(channel);
    EXPECT_GT(pausedAt, kBytesPerSecond / 2);
    EXPECT_LT(pausedAt, kBytesPerSecond / 2 + kBytesPerSecond / 100);
    EXPECT_TRUE(render(kRate / 4).silent());
    EXPECT_EQ(positionOf(channel), pausedAt);

    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(transportWord(), "Playing");
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    const Rendered resumed = render(kRate / 4);
    // Positions are in bytes, four to a frame, hence the division. Both offsets skip the first
    // hundredth of a second, where the fade-in still scales the samples.
    EXPECT_TRUE(playsTape(resumed, kRate / 100, kRate / 10, tape_, pausedAt / 4 + kRate / 100))
        << "on from where it stood, after a short fade-in";
}

TEST_F(TransportPlayback, OnceModePlayAlwaysStartsThePassAgain) {
    load("tone.wav", true);
    pressButton(&spoolwaveFrm::WxButton1Click);
    render(kRate / 2);
    // Proves the tape is in mid-pass, so the zero position below comes from the second press.
    ASSERT_EQ(positionOf(channel), kBytesPerSecond / 2);
    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(transportWord(), "Playing");
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(positionOf(channel), 0u);
    const Rendered again = render(kRate / 2);
    // The old pass fades out first on the same channel, so the tape's frame 0 is expected at
    // output frame rampFrames().
    EXPECT_TRUE(playsTape(again, rampFrames(), kRate / 10, tape_, 0)) << "from the top, once the old pass faded out";
}

TEST_F(TransportPlayback, AOncePassStopsAtItsEndAndPlayStartsItAgain) {
    load("short.wav", true);
    pressButton(&spoolwaveFrm::WxButton1Click);
    const Rendered pass = render(tape_.frames() + kRate / 10);
    EXPECT_TRUE(playsTape(pass, 0, tape_.frames(), tape_, 0));
    EXPECT_TRUE(pass.silent(tape_.frames()));
    EXPECT_TRUE(stopped());

    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    // The pass had already ended, so there is nothing to fade out and frame 0 comes at once.
    EXPECT_TRUE(playsTape(render(kRate / 10), 0, kRate / 10, tape_, 0));
}

TEST_F(TransportPlayback, ToggleActsOnThePlayingTapeAtOnce) {
    load("short.wav");
    pressButton(&spoolwaveFrm::WxButton1Click);
    const std::size_t halfway = tape_.frames() / 2;
    // Two and a half tape lengths cross the loop point twice and leave the tape at its middle.
    const Rendered looped = render(2 * tape_.frames() + halfway);
    EXPECT_TRUE(playsTape(looped, 0, looped.frames(), tape_, 0)) << "loops without a seam";
    EXPECT_FALSE(stopped());

    // Switching mode must not restart or cut the pass: the second half plays, then the other half
    // of this render is silent.
    setOnceMode(true);
    const Rendered rest = render(tape_.frames());
    EXPECT_TRUE(playsTape(rest, 0, tape_.frames() - halfway, tape_, halfway)) << "this pass plays to its end";
    EXPECT_TRUE(rest.silent(tape_.frames() - halfway));
    EXPECT_TRUE(stopped());
}

TEST_F(TransportPlayback, StopRewindsAndSilencesAndPlayResumesFromTheTop) {
    load("tone.wav");
    pressButton(&spoolwaveFrm::WxButton1Click);
    render(kRate / 2);
    pressButton(&spoolwaveFrm::WxButton2Click);
    EXPECT_EQ(transportWord(), "Stopped");
    // Stop leaves the channel paused at zero, whereas a once pass that runs out ends as
    // BASS_ACTIVE_STOPPED.
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(positionOf(channel), 0u);
    EXPECT_TRUE(render(kRate / 4).silent(kRate / 100));
    // The fade-out tail must not move the rewound position.
    EXPECT_EQ(positionOf(channel), 0u);

    pressButton(&spoolwaveFrm::WxButton1Click);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(playsTape(render(kRate / 10), 0, kRate / 10, tape_, 0));
}

TEST_F(TransportPlayback, CueStartPlaysAnArmedDeckFromTheTopOnce) {
    load("tone.wav");
    pressButton(&spoolwaveFrm::WxButton1Click);
    render(kRate / 2);
    pressButton(&spoolwaveFrm::WxButton1Click);
    // Uses up the pause's fade, so the checks below can ask for silence and for the first sample
    // from output frame 0.
    render(kRate / 10);
    ASSERT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);

    // Qualified because a plain sync could clash with the POSIX function of that name.
    spoolwave::sync = 0;
    deck().PlayLoop();
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    EXPECT_TRUE(render(kRate / 4).silent());

    spoolwave::sync = 1;
    // An armed start goes to the top even though the tape is paused half a second in, and clears
    // the flag.
    deck().PlayLoop();
    EXPECT_EQ(spoolwave::sync, 0);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(playsTape(render(kRate / 4), 0, kRate / 4, tape_, 0)) << "from its first sample";
    // Arming a deck that is already playing is used up in the same way.
    spoolwave::sync = 1;
    deck().PlayLoop();
    EXPECT_EQ(spoolwave::sync, 0);
}

}  // namespace
