// Loading a tape through the step behind the file dialog: what replaces the
// playing tape, and what a file that cannot be decoded leaves alone.
#include <gtest/gtest.h>

#include <fstream>

#include "deck_test.h"
#include "rendered_sound.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

class OpenTape : public testing::Test {
protected:
    void SetUp() override {
        resetDeckToStartState();
        ASSERT_TRUE(writeSidedTone(dir_.path("left.wav"), 3.0, true, false));
        ASSERT_TRUE(writeSidedTone(dir_.path("right.wav"), 0.6, false, true));
    }
    void TearDown() override {
        BASS_ChannelPause(channel);
        render(kRate / 10);
        resetDeckToStartState();
    }

    void open(const std::string& name) {
        ASSERT_TRUE(openTape(wxString::FromUTF8(dir_.path(name)), wxString::FromUTF8(name)));
    }
    void playLeftTape() {
        open("left.wav");
        wxCommandEvent event(wxEVT_BUTTON);
        deck().WxButton1Click(event);
        ASSERT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    }
    static wxString field(int i) { return deck().WxStatusBar1->GetStatusText(i); }

    TempDir dir_;
};

TEST_F(OpenTape, WhilePlayingTheNewTapePlaysFromItsStartInTheToggleMode) {
    playLeftTape();
    render(kRate / 3);
    deck().WxToggleButton1->SetValue(true);

    open("right.wav");
    EXPECT_EQ(field(0), "right.wav");
    EXPECT_EQ(field(1), "Playing");
    EXPECT_EQ(sfilename, wxString::FromUTF8(dir_.path("right.wav")));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(positionOf(channel), 0u);
    // The old tape fades out under the new one's first frames, then only the new one plays.
    const TapeSamples right = readTape(dir_.path("right.wav"));
    const Rendered out = render(right.frames() + kRate / 10);
    EXPECT_TRUE(playsTape(out, rampFrames(), right.frames() - rampFrames(), right, rampFrames()));
    // Once mode: one pass, then silence.
    EXPECT_TRUE(out.silent(right.frames()));
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
}

TEST_F(OpenTape, TakesLevelAndPanFromTheSliders) {
    playLeftTape();
    deck().WxSlider1->SetValue(0);
    deck().PanSlider->SetValue(-40);
    open("right.wav");
    EXPECT_EQ(vol, 0.0f);
    EXPECT_EQ(pan, -40.0f);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    // The old tape (left) fades out; the new one (right) is silent from its first frame.
    const Rendered out = render(kRate / 3);
    EXPECT_EQ(out.rms(1), 0.0) << "not even the first frames at full level";
    EXPECT_TRUE(out.silent(rampFrames()));
}

// The heartbeat, which would say "Stopped" for a tape at its start, is held
// while the tape loads: the field is left to the load alone.
TEST_F(OpenTape, WhilePausedTheNewTapeWaits) {
    open("left.wav");
    deck().WxTimer1->Stop();
    deck().WxStatusBar1->SetStatusText("Paused", 1);
    open("right.wav");
    deck().WxTimer1->Start(10, wxTIMER_CONTINUOUS);
    EXPECT_EQ(field(0), "right.wav");
    EXPECT_EQ(field(1), "Paused");
    EXPECT_NE(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    EXPECT_TRUE(render(kRate / 3).silent());
}

TEST_F(OpenTape, AFileThatCannotBeDecodedLeavesThePlayingTapeAlone) {
    std::string wavHeader;
    {
        ASSERT_TRUE(writeTone(dir_.path("whole.wav"), ToneSpec{.seconds = 0.5}));
        std::ifstream in(dir_.path("whole.wav"), std::ios::binary);
        wavHeader.assign(30, '\0');
        in.read(wavHeader.data(), 30);
    }
    writeBytes(dir_.path("empty.wav"), "");
    writeBytes(dir_.path("notes.txt"), "not a tape at all\n");
    writeBytes(dir_.path("cut.wav"), wavHeader);

    playLeftTape();
    render(kRate / 10);
    const HSAMPLE oldSam = sam;
    const HCHANNEL oldChannel = channel;
    for (const char* name : {"missing.wav", "empty.wav", "notes.txt", "cut.wav"}) {
        SCOPED_TRACE(name);
        open(name);
        EXPECT_EQ(field(0), wxString("Cannot load ") + name);
        EXPECT_EQ(sam, oldSam);
        EXPECT_EQ(channel, oldChannel);
        EXPECT_EQ(sfilename, wxString::FromUTF8(dir_.path("left.wav")));
        EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    }
    const std::size_t at = positionOf(channel) / 4;
    EXPECT_TRUE(playsTape(render(kRate / 3), 0, kRate / 3, readTape(dir_.path("left.wav")), at))
        << "the playing tape plays on without a break";

    open("right.wav");
    EXPECT_EQ(field(0), "right.wav");
}

TEST_F(OpenTape, ANonAsciiNameLoads) {
    const std::string name = "cass\xc3\xa9tte \xe2\x99\xab.wav";  // "cassétte ♫.wav"
    ASSERT_TRUE(writeTone(dir_.path(name), ToneSpec{.seconds = 0.5}));
    open(name);
    EXPECT_EQ(field(0), wxString::FromUTF8(name));
    EXPECT_EQ(sfilename, wxString::FromUTF8(dir_.path(name)));
    EXPECT_NE(BASS_ChannelGetLength(sam, BASS_POS_BYTE), BASS_FAILED_POSITION);
}

}  // namespace
