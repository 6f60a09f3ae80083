// The real deck under MIDI control on the test JACK server: a MIDI client of
// the test's own writes notes and a controller at known frames into the
// deck's midi_in, and the deck's output, recorded in the same graph, shows
// each mapped key's change on its event's very frame (the recording hears a
// frame in the cycle the deck writes it; the speakers hear it the playback
// latency later, the same for every frame).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "child_process.h"
#include "deck_window.h"
#include "jack_midi_client.h"
#include "jack_recording.h"
#include "tape_files.h"

using namespace std::chrono_literals;

namespace {

constexpr int kPass = 11025;           // the tape's frames: a quarter of a second
constexpr int kSquareHalf = 50;        // frames of each half of its square wave
constexpr std::int16_t kFull = 16384;  // the square wave's magnitude at level 100
constexpr int kRamp = 44100 / 200;     // the mixer's smoothing of a level change

std::vector<std::uint8_t> note(int number) { return {0x90, static_cast<std::uint8_t>(number), 100}; }

std::string deckMidiPort(jack_client_t* client, const std::string& port) {
    std::string name;
    if (const char** ports = jack_get_ports(client, ("^Spool Wave.*:" + port + "$").c_str(), JACK_DEFAULT_MIDI_TYPE, 0)) {
        if (ports[0] != nullptr)
            name = ports[0];
        jack_free(ports);
    }
    return name;
}

// Waits until the recording holds `frames` more frames.
bool waitFrames(JackRecording& recording, std::size_t frames) {
    const std::size_t from = recording.frames();
    return waitFor([&] { return recording.frames() >= from + frames; }, 5s);
}

class MidiControl : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(useTestJackServer()) << "no test JACK server (scripts/env.sh start_jack_server)";
        ASSERT_TRUE(display_.ready());
        std::vector<float> square;
        for (int i = 0; i < kPass; ++i) {
            const float v = (i / kSquareHalf) % 2 == 0 ? 0.5f : -0.5f;
            square.push_back(v);
            square.push_back(v);
        }
        ASSERT_TRUE(writeFrames(tape_, square, 2, 44100));
        writeBytes(map_, "note 60 any key 0\n"
                         "note 61 any key space\n"
                         "note 62 any key m\n"
                         "note 63 any key j\n"
                         "cc 7 any level\n"
                         "this line is no binding\n");
    }

    std::unique_ptr<ChildProcess> startDeck(const std::string& midiOption) {
        auto deck = std::make_unique<ChildProcess>(
            std::vector<std::string>{SPOOLWAVE_BIN_DIR "/app/spoolwave", "--audio=jack", midiOption,
                                     "--position=0,0", tape_},
            display_.env(), dir_.path("stderr"));
        window_ = deckWindow(display_, deck->pid());
        EXPECT_NE(window_, "");
        EXPECT_TRUE(waitForWaveform(display_, window_)) << "the tape did not load";
        return deck;
    }
    void pressKey(const std::string& key) {
        commandOutput("xdotool mousemove --window " + window_ + " 160 150 key " + key, display_.env());
    }

    TempDir dir_;
    PrivateDisplay display_{false};
    std::string tape_ = dir_.path("square.wav");
    std::string map_ = dir_.path("pads.map");
    std::string window_;
};

struct MidiRun {
    std::vector<std::int16_t> left;
    std::vector<std::uint32_t> clock; // each recorded frame on the server's clock
    std::int64_t play = -1, mute = -1, unmute = -1, loopStartMute = -1;
    std::size_t ccFrom = 0; // recorded frames after the controller moved the level
    bool clean = false;     // no cycle missed anywhere, and the recording went on
    bool dragHeard = false;
    std::vector<JackMidiClient::Received> lights;

    // The server frame the pad of `note` was last lit with `velocity` on, if it was.
    std::int64_t lit(int note, int velocity) const {
        std::int64_t frame = -1;
        for (const auto& light : lights)
            if (light.bytes[0] == 0x90 && light.bytes[1] == note && light.bytes[2] == velocity)
                frame = light.frame;
        return frame;
    }

    // The recorded frame on server frame `frame`, if it was recorded.
    std::optional<std::size_t> at(std::int64_t frame) const {
        for (std::size_t i = 0; i < clock.size(); ++i)
            if (clock[i] == static_cast<std::uint32_t>(frame))
                return i;
        return std::nullopt;
    }
    int level(std::int64_t frame) const {
        const auto i = at(frame);
        return i ? std::abs(left[*i]) : -1;
    }
};

MidiRun playThrough(JackMidiClient& midi, JackMidiClient& pads, JackRecording& recording) {
    MidiRun run;
    const int xrunsBefore = recording.xruns() + midi.xruns() + pads.xruns();
    // A server kept waiting long enough drops a client: a run in which the
    // recording stopped is made again, as one with missed cycles is.
    bool recorded = true;
    const auto record = [&](std::size_t frames) { recorded = waitFrames(recording, frames) && recorded; };
    midi.send(note(60), 0); // level 100
    record(2048);
    run.play = midi.send(note(61), 37);
    record(4096);
    run.mute = midi.send(note(62), 50);
    record(2048);
    run.unmute = midi.send(note(62), 11);
    record(2048);
    midi.send({0xB0, 7, 64}, 0); // level 50, as a drag
    // A drag acts through the window, which a busy machine keeps waiting: J
    // follows once the drag is heard, so that the window takes them in turn.
    std::size_t scanned = recording.frames();
    run.dragHeard = waitFor([&] {
        for (const std::size_t end = recording.frames(); scanned < end; ++scanned)
            if (std::abs(std::abs(recording.sampleAt(scanned, 0)) - kFull / 2) <= 2)
                return true;
        return false;
    }, 10s);
    record(2048);
    run.ccFrom = scanned + kRamp;
    run.loopStartMute = midi.send(note(63), 5);
    record(kPass + 2048);
    std::vector<std::int16_t> both = recording.stop();
    for (std::size_t i = 0; i < both.size() / 2; ++i) {
        run.left.push_back(both[2 * i]);
        run.clock.push_back(recording.clockFrame(i));
    }
    run.lights = pads.received();
    run.clean = recorded && recording.xruns() + midi.xruns() + pads.xruns() == xrunsBefore &&
                recording.skippedBetween(0, run.left.size() - 1) == 0;
    return run;
}

TEST_F(MidiControl, MappedKeysLandOnTheirEventsFramesAndAControllerDragsTheLevel) {
    // A run in which the server missed cycles cannot be read frame by frame: it is made again.
    MidiRun run;
    for (int attempt = 0; attempt < 3 && !run.clean; ++attempt) {
        const auto deck = startDeck("--midi-map=" + map_);
        JackMidiClient midi;
        ASSERT_TRUE(midi.ok());
        std::string port;
        ASSERT_TRUE(waitFor([&] { return !(port = deckMidiPort(midi.client(), "midi_in")).empty(); }, 10s))
            << "the deck has no midi_in\n" << fileText(dir_.path("stderr"));
        ASSERT_TRUE(midi.sendTo(port));
        // The pads are heard by a client of their own, after the deck in the
        // graph: one that also fed the deck would hear them a period late.
        JackMidiClient pads;
        ASSERT_TRUE(pads.ok());
        ASSERT_TRUE(pads.listenTo(deckMidiPort(midi.client(), "midi_out")));
        JackRecording recording;
        ASSERT_TRUE(recording.ok());
        recording.connectDecks();
        run = playThrough(midi, pads, recording);
    }
    ASSERT_TRUE(run.clean) << "every run missed JACK cycles";
    EXPECT_TRUE(run.dragHeard) << "the controller's drag was never heard";
    ASSERT_TRUE(run.play >= 0 && run.mute >= 0 && run.unmute >= 0 && run.loopStartMute >= 0);

    EXPECT_EQ(run.level(run.play - 1), 0) << "silent before Space's frame";
    EXPECT_EQ(run.level(run.play), kFull) << "the tape's first frame on Space's frame";

    EXPECT_EQ(run.level(run.mute), kFull) << "M's ramp starts on its frame";
    EXPECT_LT(run.level(run.mute + 1), kFull);
    EXPECT_EQ(run.level(run.mute + kRamp), 0);
    EXPECT_EQ(run.level(run.unmute), 0) << "the unmute's ramp starts on its frame";
    EXPECT_GT(run.level(run.unmute + 1), 0);

    // J mutes on the first loop start after its frame.
    std::int64_t loopStart = run.play;
    while (loopStart <= run.loopStartMute)
        loopStart += kPass;
    EXPECT_EQ(run.level(loopStart - 1), kFull / 2) << "heard up to the loop start, at the dragged level";
    EXPECT_EQ(run.level(loopStart), 0) << "muted from the loop start's frame";

    // The pads light on the frames their states change.
    EXPECT_EQ(run.lit(61, 127), run.play) << "Space's pad: playing";
    EXPECT_EQ(run.lit(62, 0), run.unmute) << "M's pad: unmuted";
    EXPECT_EQ(run.lit(63, 127), run.loopStartMute) << "J's pad: the mute waits";
    EXPECT_EQ(run.lit(63, 0), loopStart) << "J's pad: the mute was taken";
    EXPECT_EQ(run.lit(62, 127), loopStart) << "M's pad: muted at the loop start";

    const std::size_t ccTo = run.at(run.loopStartMute).value_or(0);
    ASSERT_LT(run.ccFrom, ccTo);
    int loudest = 0;
    for (std::size_t i = run.ccFrom; i < ccTo; ++i)
        loudest = std::max(loudest, std::abs(static_cast<int>(run.left[i])));
    EXPECT_NEAR(loudest, kFull / 2, 2) << "the controller dragged the level to 50";

    const std::string said = fileText(dir_.path("stderr"));
    EXPECT_NE(said.find("pads.map:6: "), std::string::npos) << "the bad line is named: " << said;
}

}  // namespace

namespace {

bool lit(const JackMidiClient& pads, std::size_t after, std::uint8_t status, std::uint8_t note,
         std::optional<std::uint8_t> velocity = std::nullopt) {
    const auto received = pads.received();
    for (std::size_t i = after; i < received.size(); ++i)
        if (received[i].bytes[0] == status && received[i].bytes[1] == note &&
            (!velocity || received[i].bytes[2] == *velocity))
            return true;
    return false;
}

// Learn: Space (which plays, as always), then a pad on channel 3; the line
// is added to the learn file and the pad is bound at once (its light comes).
// Escape ends learning: a key pressed then is not learnt, and the pad acts.
TEST_F(MidiControl, LearnAddsTheBindingAndEscapeEndsIt) {
    const std::string learnt = dir_.path("learnt.map");
    const auto deck = startDeck("--midi-learn=" + learnt);
    JackMidiClient midi;
    JackMidiClient pads;
    ASSERT_TRUE(midi.ok() && pads.ok());
    std::string port;
    ASSERT_TRUE(waitFor([&] { return !(port = deckMidiPort(midi.client(), "midi_in")).empty(); }, 10s));
    ASSERT_TRUE(midi.sendTo(port));
    ASSERT_TRUE(pads.listenTo(deckMidiPort(midi.client(), "midi_out")));

    const std::vector<std::uint8_t> pad = {0x92, 70, 100};
    pressKey("space");
    const std::string line = "note 70 3 key space\n";
    EXPECT_TRUE(waitFor([&] { return fileText(learnt) == line; }, 10s, [&] {
        midi.send(pad, 0);
        std::this_thread::sleep_for(100ms);
    })) << "learnt: '" << fileText(learnt) << "'\n" << fileText(dir_.path("stderr"));
    EXPECT_TRUE(waitFor([&] { return lit(pads, 0, 0x92, 70, 127); }, 5s)) << "the pad shows the deck playing";

    pressKey("Escape");
    pressKey("j");
    const std::size_t before = pads.received().size();
    EXPECT_TRUE(waitFor([&] { return lit(pads, before, 0x92, 70); }, 10s, [&] {
        midi.send(pad, 0);
        std::this_thread::sleep_for(100ms);
    })) << "after Escape the pad plays and stops the deck";
    EXPECT_EQ(fileText(learnt), line) << "nothing more was learnt";
}

}  // namespace
