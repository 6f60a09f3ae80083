// Timed starts, decided by the callback: a deck armed to a source of loop
// starts (a master's word, the network session's bars) is stepped block by
// block through the cases that matter, and what it renders shows the frame
// its tape begins on. Frames are counted on one server clock shared by every
// deck of a test, as on one JACK server; a deck the server skips for a cycle
// renders nothing in it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "channel_control.h"
#include "mixer.h"
#include "start_source.h"
#include "tape.h"

using namespace spoolwave;
using namespace spoolwave::audio;

namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kBlock = 441;
constexpr std::int64_t kPass = 1000;
constexpr std::int64_t kZeroNs = 1'000'000'000;

std::int64_t nsOf(std::int64_t frames) { return std::llround(static_cast<double>(frames) * 1e9 / kRate); }

// A sine of three periods per pass: every frame of a pass tells where it is.
Tape sineTape(std::int64_t frames) {
    Tape tape;
    tape.channels = 2;
    for (std::int64_t i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(std::lround(16000 * std::sin(6 * M_PI * static_cast<double>(i) / frames)));
        tape.samples.push_back(v);
        tape.samples.push_back(v);
    }
    return tape;
}

// One deck's mixer, rendered a cycle at a time at a frame of the server's
// clock; what it renders is kept by that frame. Its frames are heard
// `latency` frames after their cycle. A deck without the server's clock
// (PulseAudio) is told only the moment.
struct Deck {
    Deck(const Tape& t, bool onServerClock = true, bool loop = true) : tape(t), clocked(onServerClock) {
        control.attach(0, tape, loop);
    }

    void renderCycle(std::int64_t serverFrame) {
        nowNs = kZeroNs + nsOf(serverFrame);
        mixer.render_RT(block.data(), kBlock, kZeroNs + nsOf(serverFrame + latency),
                        clocked ? static_cast<std::uint32_t>(serverFrame + clockAtZero) : -1);
        heard.resize(static_cast<std::size_t>(2 * (serverFrame + kBlock)), 0.0f);
        std::copy(block.begin(), block.end(), heard.begin() + 2 * serverFrame);
    }
    // Renders the cycles up to `until`, but for those the server skips this deck in.
    void renderTo(std::int64_t until, const std::vector<std::int64_t>& skipped = {}) {
        for (std::int64_t cycle = next; cycle < until; cycle += kBlock)
            if (std::find(skipped.begin(), skipped.end(), cycle) == skipped.end())
                renderCycle(cycle);
        next = std::max(next, until);
    }

    // A word naming the loop start heard on server frame `frame`, whose moment
    // is read `momentOff` frames off (another process's reading of the clocks).
    LoopStart word(std::int64_t frame, std::int64_t passFrames = kPass, std::int64_t momentOff = 0) const {
        LoopStart start{kZeroNs + nsOf(frame + latency + momentOff), nsOf(passFrames), std::nullopt};
        if (clocked)
            start.serverFrame = static_cast<std::uint32_t>(frame + clockAtZero);
        return start;
    }

    // The first server frame from which the tape is heard from its first frame on.
    std::int64_t startFrame() const {
        const std::int64_t frames = static_cast<std::int64_t>(heard.size() / 2);
        for (std::int64_t at = 0; at < frames; ++at) {
            if (heard[static_cast<std::size_t>(2 * at)] != tape.samples[0] / 32768.0f ||
                heard[static_cast<std::size_t>(2 * at + 2)] != tape.samples[2] / 32768.0f)
                continue;
            bool all = at + kPass <= frames;
            for (std::int64_t i = at; all && i < at + kPass; ++i)
                all = heard[static_cast<std::size_t>(2 * i)] == tape.samples[static_cast<std::size_t>(2 * (i - at))] / 32768.0f;
            if (all)
                return at;
        }
        return -1;
    }
    bool silentBefore(std::int64_t frame) const {
        return std::all_of(heard.begin(), heard.begin() + 2 * std::min<std::int64_t>(frame, heard.size() / 2),
                           [](float v) { return v == 0.0f; });
    }

    const Tape& tape;
    bool clocked;
    std::uint32_t clockAtZero = 5000;
    std::int64_t latency = 0;
    std::int64_t nowNs = kZeroNs;
    std::int64_t next = 0;
    Mixer mixer{kRate};
    ChannelControl control{mixer, [this] { return nowNs; }};
    std::vector<float> block = std::vector<float>(2 * kBlock);
    std::vector<float> heard;
};

// A network session's bars: every `periodNs` from `atNs`, before and after.
class Bars : public StartSource {
public:
    Bars(std::int64_t atNs, std::int64_t periodNs) : atNs_(atNs), periodNs_(periodNs) {}
    void move(std::int64_t byNs) { atNs_ += byNs; }
    std::optional<LoopStart> startAtOrAfter_RT(std::int64_t fromNs, std::int64_t) const override {
        const double periods = std::ceil(static_cast<double>(fromNs - atNs_) / static_cast<double>(periodNs_));
        return LoopStart{atNs_ + static_cast<std::int64_t>(periods) * periodNs_, periodNs_, std::nullopt};
    }

private:
    std::int64_t atNs_;
    std::int64_t periodNs_;
};

// Armed in the cycle at 441 to the master's word on a loop start: its first
// frame falls on that loop start, exactly; on a later one when the mix has
// passed it; on the server's frame where the word names one of this server.
TEST(TimedStart, FallsOnTheWordsLoopStart) {
    const Tape tape = sineTape(kPass);
    const struct {
        const char* what;
        bool clocked;
        std::int64_t told;        // the server frame the word names
        std::int64_t passFrames;  // 0: a master's pass end (once mode)
        std::int64_t momentOff;   // the word's moment, read this far off
        std::uint32_t clockAtZero;
        std::vector<std::int64_t> skipped;
        std::int64_t startsAt;
    } cases[] = {
        {"a moment ahead", false, 1123, kPass, 0, 0, {}, 1123},
        {"a frame of the server's clock, its moment 30 frames late", true, 1500, kPass, 30, 5000, {}, 1500},
        {"a frame of the server's clock, its moment 30 frames early", true, 1500, kPass, -30, 5000, {}, 1500},
        {"across the server clock's wrap", true, 1500, kPass, 25, UINT32_MAX - 1000, {}, 1500},
        {"this deck skipped for a cycle before it", true, 1500, kPass, 0, 5000, {882}, 1500},
        {"another server's frame: by the moment", true, 1500 + 44100, kPass, -44100 + 30, 5000, {}, 1530},
        {"too late for its loop start: the next one", false, 300, kPass, 0, 0, {}, 1300},
        {"on the server's clock, too late: the next one", true, 300, kPass, 0, 5000, {}, 1300},
        {"passes behind: the next of its loop starts", false, -2500, kPass, 0, 0, {}, 500},
        {"a pass end already past: at once", false, 300, 0, 0, 0, {}, 441},
        {"a pass end ahead", false, 1700, 0, 0, 0, {}, 1700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Deck deck(tape, c.clocked);
        deck.clockAtZero = c.clockAtZero;
        deck.renderTo(441);
        ASSERT_TRUE(deck.control.tellLoopStart(0, deck.word(c.told, c.passFrames, c.momentOff)));
        ASSERT_TRUE(deck.control.armStart(0, nullptr));
        EXPECT_EQ(deck.control.state(0), ChannelState::Stopped) << "armed, not yet heard";
        deck.renderTo(4410, c.skipped);
        EXPECT_EQ(deck.startFrame(), c.startsAt);
        EXPECT_TRUE(deck.silentBefore(c.startsAt));
        EXPECT_EQ(deck.control.state(0), ChannelState::Playing);
    }
}

// A tape that sounds when its start comes fades out just before it, so that
// the start's first frame is the tape's own first frame.
TEST(TimedStart, ASoundingTapeFadesOutJustBeforeItsStart) {
    const Tape tape = sineTape(4000);
    Deck deck(tape, false);
    deck.control.setPosition(0, 2000);
    deck.control.play(0, false);
    deck.renderTo(441);
    deck.control.tellLoopStart(0, deck.word(1123, 4000));
    deck.control.armStart(0, nullptr);
    deck.renderTo(4410);
    const auto ramp = deck.mixer.rampFrames();
    for (std::int64_t i = ramp; i < 1123 - ramp; ++i)
        ASSERT_EQ(deck.heard[static_cast<std::size_t>(2 * i)], tape.samples[static_cast<std::size_t>(2 * (2000 + i))] / 32768.0f)
            << "plays on untouched until the fade, frame " << i;
    for (std::int64_t i = 1123; i < 4410; ++i)
        ASSERT_EQ(deck.heard[static_cast<std::size_t>(2 * i)], tape.samples[static_cast<std::size_t>(2 * (i - 1123))] / 32768.0f)
            << "frame " << i;
}

// A later word moves a start that has not begun (the master was skipped for a
// cycle, its estimate moved): to where it names, a frame or so into the mix
// at once, further into the mix on its next loop start; never a start that
// has begun. Alike on the server's clock and by a moment alone.
TEST(TimedStart, FollowsALaterWordUntilItsFrameIsMixed) {
    const Tape tape = sineTape(kPass);
    const struct {
        const char* what;
        std::int64_t toldAt;  // the later word's cycle: the first word, 1500, came at 441
        std::int64_t movedTo;
        std::int64_t startsAt;
    } cases[] = {
        {"a period later", 882, 1500 + 128, 1500 + 128},
        {"a period earlier", 882, 1500 - 128, 1500 - 128},
        {"a few frames into the mix: at once", 1323, 1300, 1323},
        {"far into the mix: its next loop start", 1323, 700, 1700},
        {"after the start began", 1764, 1500 + 128, 1500},
    };
    for (const bool clocked : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (clocked ? ", on the server's clock" : ", a moment alone"));
            Deck deck(tape, clocked);
            deck.renderTo(441);
            deck.control.tellLoopStart(0, deck.word(1500));
            deck.control.armStart(0, nullptr);
            deck.renderTo(c.toldAt);
            deck.control.tellLoopStart(0, deck.word(c.movedTo));
            deck.renderTo(4410);
            EXPECT_EQ(deck.startFrame(), c.startsAt);
            EXPECT_TRUE(deck.silentBefore(c.startsAt));
        }
    }
}

// While it waits, the stream's own timing may move (a stream resumed from
// silence learns its true latency a few blocks late). The start is placed
// afresh in every block: it keeps to its moment, a frame or so into the mix
// at once, further on its next loop start. The word names the moment server
// frame 1500 is heard with no latency; with a latency of L from the cycle at
// 882 on, that moment falls on frame 1500 - L.
TEST(TimedStart, KeepsToItsMomentWhenTheStreamsTimingMoves) {
    const Tape tape = sineTape(kPass);
    const struct {
        std::int64_t latency;
        std::int64_t startsAt;
    } cases[] = {
        {100, 1400},
        {-300, 1800},
        {640, 882},    // 860 is 22 frames into the mix of the cycle at 882: at once
        {900, 1600},   // 600 is far into it: the next loop start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("latency " + std::to_string(c.latency));
        Deck deck(tape, false);
        deck.renderTo(441);
        deck.control.tellLoopStart(0, deck.word(1500));
        deck.control.armStart(0, nullptr);
        deck.renderTo(882);
        deck.latency = c.latency;
        deck.renderTo(4410);
        EXPECT_EQ(deck.startFrame(), c.startsAt);
        EXPECT_TRUE(deck.silentBefore(c.startsAt));
    }
}

// Armed while its stream is silent and stopped (a corked stream), the deck
// starts on its moment once the stream runs again, though the clock moved on
// meanwhile and the stream's first blocks misjudge their latency.
TEST(TimedStart, ArmedWhileTheStreamRestsItStartsOnItsMomentWhenItRunsAgain) {
    const Tape tape = sineTape(kPass);
    Deck deck(tape, false);
    deck.renderTo(441);
    constexpr std::int64_t kResumed = 88200;  // two seconds on
    deck.control.tellLoopStart(0, deck.word(kResumed + 1500));
    deck.control.armStart(0, nullptr);
    deck.next = kResumed;
    deck.latency = 200;
    deck.renderTo(kResumed + 882);
    deck.latency = 0;
    deck.renderTo(kResumed + 4410);
    EXPECT_EQ(deck.startFrame(), kResumed + 1500);
    EXPECT_TRUE(deck.silentBefore(kResumed + 1500));
}

// Calling off an armed start, or a transport command, leaves the deck as it
// was: no start comes; Play plays at once.
TEST(TimedStart, ACancelOrATransportCommandCallsItOff) {
    const Tape tape = sineTape(kPass);
    const struct {
        const char* what;
        void (*act)(ChannelControl&);
        std::int64_t startsAt;  // -1: silent
    } cases[] = {
        {"called off", [](ChannelControl& c) { c.disarmStart(0); }, -1},
        {"paused", [](ChannelControl& c) { c.pause(0); }, -1},
        {"a seek", [](ChannelControl& c) { c.setPosition(0, 0); }, -1},
        {"play", [](ChannelControl& c) { c.play(0, true); }, 882},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Deck deck(tape, false);
        deck.renderTo(441);
        deck.control.tellLoopStart(0, deck.word(1500));
        deck.control.armStart(0, nullptr);
        deck.renderTo(882);
        EXPECT_TRUE(deck.control.startWaiting(0));
        c.act(deck.control);
        deck.renderTo(4410);
        EXPECT_FALSE(deck.control.startWaiting(0));
        if (c.startsAt < 0)
            EXPECT_TRUE(deck.silentBefore(4410));
        else
            EXPECT_EQ(deck.startFrame(), c.startsAt);
    }
}

// Armed to the network session, the deck starts on the session's next bar as
// the callback reads it, and follows the bar it waits for when the session
// moves it (another peer leads, or the master told its loop again).
TEST(TimedStart, ArmedToTheSessionItStartsOnItsBarAndFollowsIt) {
    const Tape tape = sineTape(kPass);
    const struct {
        const char* what;
        std::int64_t moveAt;      // the cycle the bars move in (-1: never)
        std::int64_t moveFrames;
        std::int64_t startsAt;
    } cases[] = {
        {"still", -1, 0, 1700},
        {"moved later while it waits", 882, 64, 1764},
        {"moved earlier while it waits", 882, -64, 1636},
        {"moved far behind what is mixed: the next bar", 1323, -500, 2700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Deck deck(tape, false);
        Bars bars(kZeroNs + nsOf(1700), nsOf(1500));
        deck.renderTo(441);
        deck.control.armStart(0, &bars);
        if (c.moveAt >= 0) {
            deck.renderTo(c.moveAt);
            bars.move(nsOf(c.moveFrames));
        }
        deck.renderTo(4410);
        EXPECT_EQ(deck.startFrame(), c.startsAt);
        EXPECT_TRUE(deck.silentBefore(c.startsAt));
    }
}

// What a master's callback publishes: its next loop start as heard from now
// on, its frame on the server's clock, the pass; in once mode where its pass
// ends. A loop start already mixed but not yet heard (a long latency) is
// still the next one.
TEST(TimedStart, AMastersCallbackPublishesItsNextLoopStart) {
    const Tape tape = sineTape(kPass);
    Deck deck(tape);
    deck.latency = 300;
    EXPECT_FALSE(deck.control.nextLoopStart(0, deck.nowNs)) << "not playing";
    deck.control.setPosition(0, 250);
    deck.control.play(0, false);
    EXPECT_FALSE(deck.control.nextLoopStart(0, deck.nowNs)) << "nothing mixed yet";
    deck.renderTo(441);
    auto next = deck.control.nextLoopStart(0, deck.nowNs);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->atNs, deck.word(750).atNs);
    EXPECT_EQ(next->serverFrame, deck.word(750).serverFrame);
    EXPECT_EQ(next->passNs, nsOf(kPass));

    deck.renderTo(882);  // the wrap at 750 mixed, heard once the cycle at 450 is heard
    next = deck.control.nextLoopStart(0, kZeroNs + nsOf(700));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->atNs, deck.word(750).atNs) << "mixed, not yet heard";
    next = deck.control.nextLoopStart(0, kZeroNs + nsOf(1100));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->atNs, deck.word(1750).atNs);

    deck.control.setLoop(0, false);
    deck.renderTo(1323);
    next = deck.control.nextLoopStart(0, deck.nowNs);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->atNs, deck.word(1750).atNs) << "in once mode: where the pass ends";
    EXPECT_EQ(next->passNs, 0);

    deck.control.pause(0);
    deck.renderTo(1764);
    EXPECT_FALSE(deck.control.nextLoopStart(0, deck.nowNs)) << "paused";
}

// A master and a sync deck on one server, the master's word carried from its
// callback's publication to the sync deck as the heartbeat carries it (each
// cycle, again whenever it moves). The sync deck's first frame is the
// master's loop start on the server's clock, also when the server skipped
// the master for a cycle after its first word, or skipped the sync deck.
TEST(TimedStart, ASyncDeckBeginsOnTheMastersLoopStartAsTheMasterPublishesIt) {
    const Tape masterTape = sineTape(3000);
    const Tape syncTape = sineTape(kPass);
    const struct {
        const char* what;
        std::vector<std::int64_t> masterSkipped;
        std::vector<std::int64_t> syncSkipped;
        std::int64_t wrapAt;  // the master's wrap on the server's clock
    } cases[] = {
        {"no cycle missed", {}, {}, 3000},
        {"the master missed one after its first word", {1323}, {}, 3000 + kBlock},
        {"the master missed two", {882, 2205}, {}, 3000 + 2 * kBlock},
        {"the sync deck missed one", {}, {1764}, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Deck master(masterTape);
        Deck sync(syncTape);
        master.control.play(0, true);
        sync.renderTo(441);
        sync.control.armStart(0, nullptr);
        std::optional<LoopStart> told;
        for (std::int64_t cycle = 0; cycle < 6615; cycle += kBlock) {
            // Both render a cycle at its start, and are heard at once.
            master.renderTo(cycle + kBlock, c.masterSkipped);
            master.nowNs = kZeroNs + nsOf(cycle);
            const auto next = master.control.nextLoopStart(0, master.nowNs);
            if (next && (!told || told->serverFrame != next->serverFrame)) {
                sync.control.tellLoopStart(0, *next);
                told = next;
            }
            sync.renderTo(cycle + kBlock, c.syncSkipped);
        }
        EXPECT_EQ(sync.startFrame(), c.wrapAt);
    }
}

}  // namespace
