// MIDI control rendered offline, as the JACK callback renders it: a period
// split at its events' frames. A musical key's change lands on its event's
// frame exactly, the window's echo of it changes nothing more, and bytes that
// make no binding change nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "channel_control.h"
#include "midi_period.h"
#include "mixer.h"
#include "tape.h"

using namespace spoolwave::audio;

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kPeriod = 256;
constexpr std::int16_t kFirstSample = 1000;

using Bytes = std::vector<std::uint8_t>;
using Events = std::vector<std::pair<std::uint32_t, Bytes>>;

// Each frame says which it is: frame i holds kFirstSample + i.
Tape countingTape(std::int64_t frames) {
    Tape tape;
    tape.channels = 1;
    for (std::int64_t i = 0; i < frames; ++i)
        tape.samples.push_back(static_cast<std::int16_t>(kFirstSample + i));
    return tape;
}

class VectorEvents final : public MidiEvents_RT {
public:
    explicit VectorEvents(const Events& events) : events_(events) {}
    std::uint32_t count() const override { return static_cast<std::uint32_t>(events_.size()); }
    bool event(std::uint32_t index, std::uint32_t& frame, const std::uint8_t*& data, std::size_t& size) const override {
        frame = events_[index].first;
        data = events_[index].second.data();
        size = events_[index].second.size();
        return true;
    }

private:
    const Events& events_;
};

// What the callback sent on midi_out: frame in the whole run, note, velocity.
struct Sent {
    std::size_t frame;
    int note;
    int velocity;
    bool operator==(const Sent&) const = default;
};

class VectorOut final : public MidiOut_RT {
public:
    void write_RT(std::uint32_t frame, const std::uint8_t* data, std::size_t size) override {
        ASSERT_EQ(size, 3u);
        ASSERT_EQ(data[0], 0x90);
        sent.push_back({periodStart + frame, data[1], data[2]});
    }
    std::size_t periodStart = 0;
    std::vector<Sent> sent;
};

Bytes noteOn(int note, int velocity = 100, int channel = 0) {
    return {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(velocity)};
}

// Notes 36..41: Space, M, J, K, 5, `.
std::vector<MidiBinding> keyBindings() {
    std::vector<MidiBinding> bindings;
    const int keys[] = {' ', 'M', 'J', 'K', '5', '`'};
    for (int i = 0; i < 6; ++i)
        bindings.push_back({.source = MidiMessage::Kind::Note, .number = 36 + i, .key = keys[i]});
    return bindings;
}
constexpr int kSpace = 36, kMute = 37, kLoopStart = 38, kOnePass = 39, kFive = 40;

struct Rig {
    explicit Rig(std::int64_t tapeFrames, bool loop) : tape(countingTape(tapeFrames)) {
        EXPECT_TRUE(control.attach(0, tape, loop));
        DeckMirror deck;
        deck.voice = 0;
        deck.sliderUp = true;
        deck.digitsSetLevel = true;
        deck.levelPermille = 1000;
        midi.publish(deck);
    }

    void period(const Events& events = {}) {
        const VectorEvents view(events);
        lights.periodStart = rendered;
        renderSplitAtEvents_RT(
            midi, mixer, view, kPeriod,
            [&](std::size_t from, std::size_t to) {
                std::vector<float> block(2 * (to - from));
                mixer.render_RT(block.data(), to - from, nsOf(rendered + from));
                out.insert(out.end(), block.begin(), block.end());
            },
            &lights);
        rendered += kPeriod;
    }
    void periods(int count) {
        for (int i = 0; i < count; ++i)
            period();
    }
    static std::int64_t nsOf(std::size_t frame) { return std::llround(static_cast<double>(frame) * 1e9 / kRate); }

    // What a frame of the output holds, in the tape's 16-bit steps (left side).
    double at(std::size_t frame) const { return out[2 * frame] * 32768.0; }
    // The tape frame heard at `frame`, at full level.
    bool plays(std::size_t frame, std::int64_t tapeFrame) const {
        return std::abs(at(frame) - (kFirstSample + tapeFrame)) < 0.01;
    }

    Tape tape;
    Mixer mixer{kRate};
    ChannelControl control{mixer, [this] { return nsOf(rendered); }};
    MidiControl midi{keyBindings()};
    VectorOut lights;
    std::vector<float> out;
    std::size_t rendered = 0;
};

TEST(MidiKeys, SpaceStartsOnItsFrameAndStopsFromIt) {
    for (const std::uint32_t frame : {0u, 1u, 77u, 255u}) {
        Rig rig(20000, true);
        rig.period({{frame, noteOn(kSpace)}});
        for (std::size_t i = 0; i < frame; ++i)
            ASSERT_EQ(rig.at(i), 0.0) << "sound before the press at " << frame;
        EXPECT_TRUE(rig.plays(frame, 0)) << "the tape's first frame is heard on the press's frame " << frame;
        EXPECT_TRUE(rig.plays(kPeriod - 1, kPeriod - 1 - frame));

        // Stopped again in the next period, at frame 30 of it: the fade out begins there.
        rig.period({{30, noteOn(kSpace)}});
        const std::size_t stop = kPeriod + 30;
        EXPECT_TRUE(rig.plays(stop, static_cast<std::int64_t>(stop - frame)));
        EXPECT_LT(rig.at(stop + 1), kFirstSample + static_cast<double>(stop + 1 - frame) - 0.01);
        rig.periods(2);
        EXPECT_EQ(rig.at(stop + static_cast<std::size_t>(rig.mixer.rampFrames())), 0.0);
    }
}

TEST(MidiKeys, MuteAndLevelJumpRampFromTheirFrame) {
    const struct {
        int note;
        double level;
    } cases[] = {{kMute, 0.0}, {kFive, 0.5}};
    for (const auto& c : cases) {
        Rig rig(20000, true);
        rig.control.play(0, true);
        rig.period();
        rig.period({{100, noteOn(c.note)}});
        const std::size_t press = kPeriod + 100;
        EXPECT_TRUE(rig.plays(press, static_cast<std::int64_t>(press))) << "the ramp starts at full level";
        EXPECT_LT(rig.at(press + 1), kFirstSample + static_cast<double>(press + 1) - 0.01) << "and moves from there";
        rig.periods(2);
        const std::size_t after = press + static_cast<std::size_t>(rig.mixer.rampFrames());
        EXPECT_NEAR(rig.at(after), c.level * (kFirstSample + static_cast<double>(after)), 0.02);
    }
}

// J arms the mute for the next loop start after its frame: a press on the
// loop start's own frame still makes it, one a frame later waits a pass.
TEST(MidiKeys, LoopStartMuteTakesTheFirstLoopStartFromItsFrame) {
    constexpr std::size_t kPass = 300;
    const struct {
        std::uint32_t press;
        std::size_t mutedFrom;
    } cases[] = {{0, kPass}, {43, kPass}, {44, kPass}, {45, 2 * kPass}};
    // Presses fall in the second period (frames 256..511): 256 + 44 = 300, the loop start itself.
    for (const auto& c : cases) {
        Rig rig(kPass, true);
        rig.control.play(0, true);
        rig.period();
        rig.period({{c.press, noteOn(kLoopStart)}});
        rig.periods(2);
        EXPECT_TRUE(rig.plays(c.mutedFrom - 1, kPass - 1)) << "press at " << kPeriod + c.press;
        EXPECT_EQ(rig.at(c.mutedFrom), 0.0) << "press at " << kPeriod + c.press;
    }
}

// The window then runs Space's handler as an echo: the once pass it asks to
// restart is the one already playing, so nothing is heard to change, and the
// channel's answers follow the sound (it plays, and stops when the pass ends).
// Without the echo the handler's restart would be heard as a jump.
TEST(MidiKeys, TheWindowsEchoChangesNothingHeardAndKeepsTheAnswersTrue) {
    for (const bool echo : {true, false}) {
        Rig rig(3 * kPeriod, false);
        rig.period({{10, noteOn(kSpace)}});
        ReceivedMidi event;
        ASSERT_TRUE(rig.midi.poll(event));
        EXPECT_TRUE(event.applied);
        EXPECT_EQ(event.key, ' ');
        rig.control.setEcho(echo);
        EXPECT_NE(rig.control.state(0), ChannelState::Playing) << "the window has not heard the start yet";
        rig.control.play(0, true); // the handler, in once mode
        rig.control.setEcho(false);
        EXPECT_EQ(rig.control.state(0), ChannelState::Playing);
        rig.period();
        const bool steady = rig.plays(2 * kPeriod - 1, 2 * kPeriod - 1 - 10);
        EXPECT_EQ(steady, echo) << (echo ? "the echo was heard" : "a restart should have been heard");
        if (!echo)
            continue;
        rig.periods(3);
        EXPECT_TRUE(rig.plays(10 + 3 * kPeriod - 1, 3 * kPeriod - 1));
        EXPECT_EQ(rig.at(10 + 3 * kPeriod), 0.0) << "the pass ends where it began";
        EXPECT_EQ(rig.control.state(0), ChannelState::Stopped) << "the channel answers that the pass ended";
    }
}

// Until the window has handled the callback's presses, the callback follows
// its own: a second M unmutes, though the window has not yet said it muted.
TEST(MidiKeys, TheCallbackFollowsItsOwnPressesUntilTheWindowCatchesUp) {
    Rig rig(20000, true);
    rig.control.play(0, true);
    rig.period({{0, noteOn(kMute)}, {10, noteOn(kMute)}});
    EXPECT_TRUE(rig.plays(kPeriod - 1, kPeriod - 1)) << "muted, then unmuted";
    // The window handles one of the two and says the deck is muted: not yet
    // caught up, so the callback keeps its own word.
    ReceivedMidi event;
    ASSERT_TRUE(rig.midi.poll(event));
    DeckMirror muted = DeckMirror::unpack(DeckMirror{}.pack());
    muted.voice = 0;
    muted.muteMark = true;
    muted.levelPermille = 1000;
    rig.midi.publish(muted);
    rig.period({{0, noteOn(kMute)}});
    rig.periods(1);
    EXPECT_EQ(rig.at(3 * kPeriod - 1), 0.0) << "the third M mutes";
}

TEST(MidiKeys, KArmsOnePassOnlyOnAMutedDeckAndASecondKCallsItOff) {
    Rig rig(20000, true);
    rig.control.play(0, true);
    rig.period({{0, noteOn(kOnePass)}});
    EXPECT_FALSE(rig.mixer.loopStartVolumeArmed_RT(0)) << "not muted: K does nothing";
    rig.period({{0, noteOn(kMute)}, {1, noteOn(kOnePass)}});
    EXPECT_TRUE(rig.mixer.loopStartVolumeArmed_RT(0));
    rig.period({{0, noteOn(kOnePass)}});
    EXPECT_FALSE(rig.mixer.loopStartVolumeArmed_RT(0));
}

// Each pad's light is sent when its state changes, on the frame it changes:
// Space's when the tape starts, J's while the mute waits, M's from the loop
// start the mute was taken on.
TEST(MidiKeys, LightsChangeOnTheFrameTheirStateDoes) {
    Rig rig(300, true);
    rig.period({{77, noteOn(kSpace)}});
    rig.period({{10, noteOn(kLoopStart)}});
    const std::size_t loopStart = 77 + 300;
    const std::vector<Sent> expected = {
        {76, kSpace, 0}, {76, kMute, 0}, {76, kLoopStart, 0}, {76, kOnePass, 0}, // the first word: all off
        {77, kSpace, 127},
        {kPeriod + 10, kLoopStart, 127},
        {loopStart, kMute, 127}, {loopStart, kLoopStart, 0},
    };
    EXPECT_EQ(rig.lights.sent, expected);
    EXPECT_EQ(rig.at(loopStart), 0.0);
    EXPECT_NE(rig.at(loopStart - 1), 0.0);

    // The window catches up (the envelope has muted): nothing changes on the pads.
    for (ReceivedMidi event; rig.midi.poll(event);) {
    }
    DeckMirror muted;
    muted.voice = 0;
    muted.muteMark = true;
    muted.digitsSetLevel = true;
    muted.levelPermille = 1000;
    rig.midi.publish(muted);
    rig.periods(2);
    EXPECT_EQ(rig.lights.sent.size(), expected.size());
}

// Running status, a note-on at velocity 0 (a release), SysEx, clock, active
// sensing, other messages and bytes that make none: only whole notes and
// controllers are read.
TEST(MidiKeys, OnlyWholeNotesAndControllersAreRead) {
    const struct {
        Bytes bytes;
        std::uint8_t running;
        bool read;
        int value;
    } cases[] = {
        {{0x90, 36, 100}, 0, true, 100},
        {{0x80, 36, 100}, 0, true, 0},
        {{0x90, 36, 0}, 0, true, 0},
        {{36, 90}, 0x91, true, 90},     // running status
        {{36, 90}, 0, false, 0},        // running status with none before
        {{0xB3, 7, 127}, 0, true, 127},
        {{0xF0, 0x7E, 0x7F, 0xF7}, 0, false, 0},
        {{0xF8}, 0, false, 0},
        {{0xFE}, 0, false, 0},
        {{0xC0, 5}, 0, false, 0},
        {{0xE0, 0, 64}, 0, false, 0},
        {{0x90, 36}, 0, false, 0},
        {{0x90, 200, 100}, 0, false, 0},
        {{}, 0, false, 0},
    };
    for (const auto& c : cases) {
        std::uint8_t running = c.running;
        const auto message = readMidi_RT(c.bytes.data(), c.bytes.size(), running);
        EXPECT_EQ(message.has_value(), c.read) << ::testing::PrintToString(c.bytes);
        if (message && c.read) {
            EXPECT_EQ(message->value, c.value) << ::testing::PrintToString(c.bytes);
        }
    }
    std::uint8_t running = 0;
    const Bytes note{0x92, 40, 1};
    ASSERT_TRUE(readMidi_RT(note.data(), note.size(), running));
    const Bytes clock{0xF8};
    readMidi_RT(clock.data(), clock.size(), running);
    EXPECT_EQ(running, 0x92) << "a clock byte leaves running status";
    const Bytes sysex{0xF0, 1, 0xF7};
    readMidi_RT(sysex.data(), sysex.size(), running);
    EXPECT_EQ(running, 0) << "SysEx ends it";
}

// A flood in one period: every event is read in order, the presses beyond
// what the window's queue holds change nothing, and the deck plays on.
TEST(MidiKeys, AFloodInOnePeriodIsTakenWithoutHarm) {
    Rig rig(20000, true);
    rig.control.play(0, true);
    Events flood;
    const Bytes junk[] = {{0xF0, 1, 2, 3}, {0xFE}, {0xF8}, {5}, {0xC0, 1}, noteOn(kSpace, 0), noteOn(99)};
    for (std::uint32_t i = 0; i < 1000; ++i)
        flood.push_back({i / 4, junk[i % std::size(junk)]});
    rig.period(flood);
    EXPECT_TRUE(rig.plays(kPeriod - 1, kPeriod - 1)) << "nothing in the flood changed the sound";
    int received = 0;
    for (ReceivedMidi event; rig.midi.poll(event);)
        ++received;
    EXPECT_EQ(received, 1000 / 7) << "only the unbound note-ons go to the window";

    Events presses;
    for (std::uint32_t i = 0; i < 5000; ++i)
        presses.push_back({i % kPeriod, noteOn(kMute)});
    std::sort(presses.begin(), presses.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    rig.period(presses);
    EXPECT_EQ(rig.midi.takeDropped(), 5000 - 4095u);
    // 4095 presses were made (an odd number: muted), the rest dropped unmade.
    rig.periods(1);
    EXPECT_EQ(rig.at(3 * kPeriod - 1), 0.0);
}

} // namespace
