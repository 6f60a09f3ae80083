// The real deck plays through the sound server its command line names: JACK
// or PulseAudio, while both run.
#include <gtest/gtest.h>

#include <memory>

#include "child_process.h"
#include "deck_window.h"
#include "jack_midi_client.h"
#include "jack_recording.h"
#include "monitor_recording.h"
#include "tape_files.h"
#include "toolkit_complaints.h"
#include "private_sound_server.h"

using namespace std::chrono_literals;

namespace {

// What a heard tone at half scale is far above, and silence far below.
constexpr double kHeard = 0.05;

double loudnessOver(HeardRecording& recording, std::chrono::milliseconds span) {
    const std::size_t from = recording.frames();
    const std::size_t frames = static_cast<std::size_t>(span.count()) * 44100 / 1000;
    waitFor([&] { return recording.frames() >= from + frames; }, span + 5s);
    return rms(recording.stop(), from, frames);
}

bool deckInJack() {
    return commandOutput("jack_lsp 2>/dev/null").find("Spool Wave") != std::string::npos;
}

bool deckHasPort(const std::string& port) {
    return commandOutput("jack_lsp 2>/dev/null").find("Spool Wave:" + port + "\n") != std::string::npos;
}

class AudioOption : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(usePrivateSoundServer());
        ASSERT_TRUE(useTestJackServer()) << "no test JACK server (scripts/env.sh start_jack_server)";
        ASSERT_TRUE(display_.ready());
        ASSERT_TRUE(writeTone(tape_, ToneSpec{.seconds = 3.0}));
    }

    // Starts the deck with `options` and its tape, and plays it with Space once it has loaded.
    std::unique_ptr<ChildProcess> playWith(const std::vector<std::string>& options) {
        std::vector<std::string> words{SPOOLWAVE_BIN_DIR "/app/spoolwave"};
        words.insert(words.end(), options.begin(), options.end());
        words.insert(words.end(), {"--position=0,0", tape_});
        auto deck = std::make_unique<ChildProcess>(words, display_.env(), dir_.path("stderr"));
        const std::string window = deckWindow(display_, deck->pid());
        EXPECT_NE(window, "");
        EXPECT_TRUE(waitForWaveform(display_, window)) << "the tape did not load";
        commandOutput("xdotool mousemove --window " + window + " 160 150 key space", display_.env());
        return deck;
    }

    TempDir dir_;
    PrivateDisplay display_{false};
    std::string tape_ = dir_.path("tone.wav");
};

TEST_F(AudioOption, JackPlaysThroughJack) {
    JackRecording recording;
    ASSERT_TRUE(recording.ok());
    const auto deck = playWith({"--audio=jack"});
    ASSERT_TRUE(waitFor(deckInJack, 10s)) << "the deck is no JACK client\n" << fileText(dir_.path("stderr"));
    recording.connectDecks();
    EXPECT_GT(loudnessOver(recording, 300ms), kHeard) << "nothing heard through JACK";
    EXPECT_EQ(toolkitComplaints(fileText(dir_.path("stderr"))), "");
    EXPECT_FALSE(deckHasPort("midi_in")) << "no MIDI port without a MIDI option";
    EXPECT_FALSE(deckHasPort("midi_out"));
}

TEST_F(AudioOption, MidiAddsMidiPortsToTheDecksJackClient) {
    const auto deck = playWith({"--midi"});
    ASSERT_TRUE(waitFor(deckInJack, 10s)) << "the deck is no JACK client\n" << fileText(dir_.path("stderr"));
    EXPECT_TRUE(deckHasPort("midi_in"));
    EXPECT_TRUE(deckHasPort("midi_out"));
    EXPECT_TRUE(deckHasPort("left"));
}

TEST_F(AudioOption, PulsePlaysThroughPulseAudioThoughJackRuns) {
    const auto deck = playWith({"--audio=pulse"});
    EXPECT_TRUE(waitFor([] {
        MonitorRecording recording;
        return recording.ok() && loudnessOver(recording, 200ms) > kHeard;
    }, 10s)) << "nothing heard through PulseAudio\n" << fileText(dir_.path("stderr"));
    EXPECT_FALSE(deckInJack());
}

// A deck on PulseAudio takes MIDI from the JACK server that runs, through a
// client with MIDI ports alone: the default map's Space pad stops the deck
// the key started, and the pad's light says so.
TEST_F(AudioOption, PulseTakesMidiThroughAJackClientOfItsOwn) {
    const auto deck = playWith({"--audio=pulse", "--midi"});
    ASSERT_TRUE(waitFor([] { return deckHasPort("midi_in"); }, 10s)) << fileText(dir_.path("stderr"));
    EXPECT_TRUE(deckHasPort("midi_out"));
    EXPECT_FALSE(deckHasPort("left")) << "the sound goes through PulseAudio";

    JackMidiClient pads;
    ASSERT_TRUE(pads.ok());
    ASSERT_TRUE(pads.sendTo("Spool Wave:midi_in") && pads.listenTo("Spool Wave:midi_out"));
    const auto spaceLit = [&](std::uint8_t velocity) {
        for (const auto& light : pads.received())
            if (light.bytes[0] == 0x90 && light.bytes[1] == 36 && light.bytes[2] == velocity)
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor([&] { return spaceLit(127); }, 10s)) << "patched in, the pad shows the deck playing";
    pads.send({0x90, 36, 100}, 0);
    EXPECT_TRUE(waitFor([&] { return spaceLit(0); }, 10s)) << "the pad stopped the deck";
}

}  // namespace
