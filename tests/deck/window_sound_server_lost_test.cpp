// The sound server goes away while a tape plays: the deck says so in its
// status bar until the server is back, and once on standard error; meanwhile
// its keys and loads act as ever, and once the server is back the deck plays
// on from the state it shows. A server back at another rate is not taken,
// and the deck says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "key_events.h"
#include "offline_output.h"
#include "rendered_sound.h"
#include "sound_server_status.h"

using namespace spoolwave;
using namespace std::chrono_literals;

namespace {

DeckStatusBar& bar() { return *deck().WxStatusBar1; }

// Each line names the server and a way to start it, on one line.
TEST(SoundServerAdvice, NamesTheServerAndHowToStart) {
    using audio::OutputKind;
    using audio::SoundServer;
    setenv("JACK_DEFAULT_SERVER", "stage", 1);
    unsetenv("PULSE_SERVER");
    const struct {
        SoundServer state;
        OutputKind kind;
        const char* server;
        const char* start;
    } cases[] = {
        {SoundServer::Missing, OutputKind::Jack, "no JACK server (JACK_DEFAULT_SERVER=stage) is running", "jackd"},
        {SoundServer::Missing, OutputKind::Pulse, "no PulseAudio server answers", "pulseaudio --start"},
        {SoundServer::Missing, OutputKind::Auto, "neither a JACK server", "pulseaudio --start"},
        {SoundServer::Lost, OutputKind::Jack, "the JACK server (JACK_DEFAULT_SERVER=stage) has gone away",
         "plays on once it is back"},
        {SoundServer::Lost, OutputKind::Pulse, "the PulseAudio server has gone away", "pipewire-pulse"},
    };
    for (const auto& c : cases) {
        const std::string line = soundServerAdvice(c.state, c.kind);
        SCOPED_TRACE(line);
        EXPECT_EQ(line.rfind("spoolwave: ", 0), 0u);
        EXPECT_NE(line.find(c.server), std::string::npos);
        EXPECT_NE(line.find(c.start), std::string::npos);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    EXPECT_EQ(soundServerAdvice(SoundServer::Up, OutputKind::Jack), "");
    unsetenv("JACK_DEFAULT_SERVER");
}

// Away: the slider stands, Space and M act, a tape loads (one heard on the
// right only, so that it tells itself apart). Back: the loaded tape plays on,
// muted as M left it, and M brings it back.
TEST(SoundServerLost, TheDeckWaitsForItsServerAndPlaysOnFromWhatItShows) {
    resetDeckToStartState();
    TempDir dir;
    const std::string tape = dir.path("tone.wav");
    const std::string rightOnly = dir.path("right.wav");
    ASSERT_TRUE(writeTone(tape, ToneSpec{.seconds = 1.0}));
    ASSERT_TRUE(writeSidedTone(rightOnly, 1.0, false, true));
    ASSERT_TRUE(openTape(tape, "tone.wav"));
    pressKey(WXK_SPACE);
    render(kRate / 3);
    ASSERT_EQ(bar().GetStatusText(1), "Playing");

    testing::internal::CaptureStderr();
    audio::offlineOutput()->fail();
    EXPECT_TRUE(pumpUntil([] { return bar().noticeShown(); }, 2s)) << "the heartbeat did not notice";
    EXPECT_EQ(bar().GetStatusText(0), "Sound server lost");
    wxRect transport;
    ASSERT_TRUE(bar().GetFieldRect(1, transport));
    EXPECT_LE(transport.width, 0) << "a transport word shows beside it";

    const QWORD stood = positionOf(channel);
    EXPECT_GT(stood, 0u);
    pumpFor(100ms);
    EXPECT_EQ(positionOf(channel), stood) << "the tape moved on unheard";
    pressKey(WXK_SPACE);
    EXPECT_NE(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING) << "Space did not stop it";
    EXPECT_EQ(positionOf(channel), 0u);
    pressKey(WXK_SPACE);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING) << "Space did not play it";
    deck().OpenTape(rightOnly, "right.wav");
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(sfilename, wxString(rightOnly));
    pressKey('M');
    EXPECT_EQ(deck().WxSlider1->GetValue(), 0);
    EXPECT_TRUE(bar().noticeShown());
    EXPECT_EQ(bar().GetStatusText(0), "Sound server lost");

    // Back at another rate, which the tapes are not held at: not taken, and
    // the notice says at which rate it is.
    audio::OfflineOutput::serverBack(48000);
    EXPECT_TRUE(pumpUntil([] { return bar().GetStatusText(0) == "Sound server at 48000 Hz"; }, 3s))
        << bar().GetStatusText(0);
    EXPECT_EQ(positionOf(channel), 0u);

    audio::OfflineOutput::serverBack();
    EXPECT_TRUE(pumpUntil([] { return !bar().noticeShown(); }, 3s)) << "the deck did not come back";
    EXPECT_EQ(bar().GetStatusText(0), "right.wav");
    EXPECT_EQ(bar().GetStatusText(1), "Playing");
    EXPECT_TRUE(render(kRate / 10).silent()) << "the mute was lost";
    pressKey('M');
    const Rendered unmuted = render(kRate / 5);
    EXPECT_EQ(unmuted.rms(0), 0.0) << "the tape loaded while away is not the one heard";
    EXPECT_GT(unmuted.rms(1, unmuted.frames() / 2), 0.1);

    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, soundServerAdvice(audio::SoundServer::Lost, audio::OutputKind::Offline) + "\n" +
                        soundServerOtherRate(audio::OutputKind::Offline, 48000, 44100, true) + "\n" +
                        soundServerBack(audio::OutputKind::Offline) + "\n");
}

}  // namespace
