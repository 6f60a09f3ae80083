// The sound server goes away while a tape plays: the deck says so in its
// status bar for as long as it runs, and once on standard error, and nothing
// asked of it afterwards (a key, a load) says otherwise. The layer does not
// come back in this process, so the loss is this program's last test.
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
         "start it again"},
        {SoundServer::Lost, OutputKind::Pulse, "the PulseAudio server has gone away", "pulseaudio --start"},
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

TEST(SoundServerLost, TheStatusSaysSoForGoodAndStandardErrorOnce) {
    resetDeckToStartState();
    TempDir dir;
    const std::string tape = dir.path("tone.wav");
    ASSERT_TRUE(writeTone(tape, ToneSpec{.seconds = 1.0}));
    ASSERT_TRUE(openTape(tape, "tone.wav"));
    pressKey(WXK_SPACE);
    render(kRate / 10);
    ASSERT_EQ(bar().GetStatusText(1), "Playing");

    testing::internal::CaptureStderr();
    audio::offlineOutput()->fail();
    EXPECT_TRUE(pumpUntil([] { return bar().noticeShown(); }, 2s)) << "the heartbeat did not notice";
    EXPECT_EQ(bar().GetStatusText(0), "Sound server lost");
    wxRect transport;
    ASSERT_TRUE(bar().GetFieldRect(1, transport));
    EXPECT_LE(transport.width, 0) << "a transport word shows beside it";

    // Neither Space nor a load of a good file says anything else.
    pressKey(WXK_SPACE);
    pressKey(WXK_SPACE);
    deck().OpenTape(tape, "tone.wav");
    pumpFor(100ms);
    EXPECT_TRUE(bar().noticeShown());
    EXPECT_EQ(bar().GetStatusText(0), "Sound server lost");

    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, soundServerAdvice(audio::SoundServer::Lost, audio::OutputKind::Offline) + "\n");
}

}  // namespace
