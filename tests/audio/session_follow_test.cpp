// A tape the network session started keeps to the session: stepped offline
// block by block against a session timeline of the test's own (no network),
// whose clock may run apart from the stream's, whose tempo may change, and
// whose deck the server may skip for a cycle. The tape's error is read where
// each block begins: where it reads against where the session places it.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

#include "channel_control.h"
#include "loop_bars.h"
#include "mixer.h"
#include "session_follow.h"
#include "start_source.h"
#include "tape.h"

using namespace spoolwave;
using namespace spoolwave::audio;

namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kZeroNs = 1'000'000'000;
constexpr double kNsPerMinute = 60e9;

std::int64_t nsOf(std::int64_t frames) { return std::llround(static_cast<double>(frames) * 1e9 / kRate); }

TEST(SessionFollow, ATapeFitsTheSessionAtAPowerOfTwoOfItsBeatsNearestRateOne) {
    const std::int64_t twoSeconds = 2'000'000'000;  // one bar at 120 BPM
    const struct {
        double bpm;
        double beats;
        double rate;
    } cases[] = {
        {120, 4, 1},      {132, 4, 1.1},     {160, 4, 4.0 / 3},  {200, 8, 200.0 / 240},
        {60, 2, 1},       {90, 4, 0.75},     {999, 32, 999.0 / 960},
        {20, 1, 20.0 / 30},  // the fewest beats a tape spans: one
    };
    for (const auto& c : cases) {
        const auto fit = fitToSession(twoSeconds, c.bpm);
        ASSERT_TRUE(fit) << c.bpm;
        EXPECT_EQ(fit->beats, c.beats) << c.bpm;
        EXPECT_NEAR(fit->rate, c.rate, 1e-9) << c.bpm;
    }
    EXPECT_FALSE(fitToSession(0, 120)) << "no tape";
    EXPECT_FALSE(fitToSession(twoSeconds, 0)) << "no tempo";
}

// A session's timeline: beat b0 at t0, then `bpm` beats a minute of the
// session's clock, which runs `skew` faster than the stream's.
class Timeline : public StartSource {
public:
    Timeline(double bpm, double skew) : bpm_(bpm), skew_(skew) {}

    double bpm() const { return bpm_; }
    double beatAt(std::int64_t ns) const {
        return b0_ + static_cast<double>(ns - t0Ns_) * (1 + skew_) * bpm_ / kNsPerMinute;
    }
    // The beat at `atNs` stays; from then on the tempo is `bpm`.
    void setTempo(double bpm, std::int64_t atNs) {
        b0_ = beatAt(atNs);
        t0Ns_ = atNs;
        bpm_ = bpm;
    }

    std::optional<LoopStart> startAtOrAfter_RT(std::int64_t fromNs, std::int64_t passNs) const override {
        const auto fit = fitToSession(passNs, bpm_);
        const double quantum = std::lcm(4, static_cast<int>(fit->beats));
        const double beat = std::ceil(beatAt(fromNs) / quantum) * quantum;
        const auto atNs = t0Ns_ + std::llround((beat - b0_) * kNsPerMinute / ((1 + skew_) * bpm_));
        return LoopStart{atNs, passNs, std::nullopt};
    }
    std::optional<SessionPlace> placeAt_RT(std::int64_t heardNs, std::int64_t passNs) const override {
        const auto fit = fitToSession(passNs, bpm_);
        const double phase = std::fmod(beatAt(heardNs), fit->beats) / fit->beats;
        return SessionPlace{fit->rate, phase < 0 ? phase + 1 : phase};
    }

private:
    double bpm_;
    double skew_;
    std::int64_t t0Ns_ = kZeroNs;
    double b0_ = 0.5;  // the first bar is half a beat away
};

// A deck on a server whose cycles last `period` frames; its frames are heard
// as the server's clock says, so a cycle the server skips leaves its tape
// that much late. Armed to the session, or given `word`, to its local
// master's word and then to follow the session from there.
struct Deck {
    Deck(const Tape& t, Timeline& s, std::int64_t p, std::optional<LoopStart> word = std::nullopt, bool loop = true)
        : tape(t), session(s), period(p) {
        control.attach(0, tape, loop);
        if (word) {
            control.tellLoopStart(0, *word);
            control.armStart(0, nullptr, &session);
            fromBeat = session.beatAt(word->atNs);
        } else {
            control.armStart(0, &session);
        }
    }

    // Renders until server frame `until`; `late` gets the tape's error in
    // milliseconds (positive: behind) where each block begins once it plays.
    void renderTo(std::int64_t until, std::vector<double>* late = nullptr) {
        for (; cycle < until; cycle += period) {
            const std::int64_t heardNs = kZeroNs + nsOf(cycle);
            nowNs = heardNs;
            if (late != nullptr && control.state(0) == ChannelState::Playing)
                late->push_back(lateMs(heardNs));
            mixer.render_RT(block.data(), static_cast<std::size_t>(period), heardNs);
            for (std::int64_t i = 1; i < 2 * period; ++i)
                worstStep = std::max(worstStep, std::abs(block[static_cast<std::size_t>(i)] -
                                                         block[static_cast<std::size_t>(i - 1)]));
        }
    }
    void skipCycle() { cycle += period; }

    // Where the session places it: on its own bars, or for a tape the
    // master started, as many beats on from the beat it started at.
    double lateMs(std::int64_t heardNs) const {
        const std::int64_t passNs = mixer.timing().durationNs(tape.frames());
        const auto place = session.placeAt_RT(heardNs, passNs);
        double phase = place->phase;
        if (fromBeat) {
            const double beats = fitToSession(passNs, session.bpm())->beats;
            phase = std::fmod(session.beatAt(heardNs) - *fromBeat, beats) / beats;
        }
        const double behind = framesBehind(phase * tape.frames(), mixer.readPosition_RT(0), tape.frames(), true);
        return behind / place->rate / kRate * 1e3;
    }

    const Tape& tape;
    Timeline& session;
    std::int64_t period;
    std::int64_t cycle = 0;
    std::int64_t nowNs = kZeroNs;
    std::optional<double> fromBeat;
    Mixer mixer{kRate};
    ChannelControl control{mixer, [this] { return nowNs; }};
    std::vector<float> block = std::vector<float>(static_cast<std::size_t>(2 * period));
    float worstStep = 0;
};

// A sine of whole periods a pass, `seconds` long.
Tape sineTape(double seconds, int periods) {
    Tape tape;
    tape.channels = 2;
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * kRate));
    for (std::int64_t i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(
            std::lround(29000 * std::sin(2 * M_PI * periods * static_cast<double>(i) / static_cast<double>(frames))));
        tape.samples.push_back(v);
        tape.samples.push_back(v);
    }
    return tape;
}

float tapeStep(const Tape& tape) {
    float step = 0;
    for (std::size_t i = 2; i < tape.samples.size(); i += 2)
        step = std::max(step, std::abs(tape.samples[i] - tape.samples[i - 2]) / 32768.0f);
    return step;
}

double worstOf(const std::vector<double>& late, std::size_t from = 0) {
    double worst = 0;
    for (std::size_t i = from; i < late.size(); ++i)
        worst = std::max(worst, std::abs(late[i]));
    return worst;
}

constexpr std::int64_t kSecond = kRate;

TEST(SessionFollow, TwoClocks300PpmApartStayWithinAMillisecondForTenMinutes) {
    const Tape tape = sineTape(2.0, 200);  // a bar at 120 BPM
    for (const double skew : {300e-6, -300e-6}) {
        SCOPED_TRACE(testing::Message() << "skew " << skew);
        Timeline session(120, skew);
        Deck deck(tape, session, 441);
        std::vector<double> late;
        deck.renderTo(600 * kSecond, &late);
        ASSERT_GT(late.size(), 50000u);
        EXPECT_LT(worstOf(late), 1.0);
    }
}

TEST(SessionFollow, AMissedCycleIsMadeGoodWithinASecond) {
    const Tape tape = sineTape(2.0, 200);
    for (const std::int64_t period : {256, 441, 1024}) {
        SCOPED_TRACE(testing::Message() << "period " << period);
        Timeline session(120, 0);
        Deck deck(tape, session, period);
        deck.renderTo(5 * kSecond);
        deck.skipCycle();
        std::vector<double> late;
        deck.renderTo(deck.cycle + 3 * kSecond, &late);
        EXPECT_NEAR(late.front(), 1e3 * static_cast<double>(period) / kRate, 0.1) << "late by the cycle";
        const auto afterASecond = static_cast<std::size_t>(kSecond / period);
        EXPECT_LT(worstOf(late, afterASecond), 1.0);
        EXPECT_LE(deck.worstStep, tapeStep(tape) * 1.01f * 1.001f) << "made good without a click";
    }
}

TEST(SessionFollow, ATempoChangeIsFollowedWithinTwoBeatsWithoutAClick) {
    const Tape tape = sineTape(3.0, 600);  // a bar at 80 BPM
    const struct {
        double from;
        double to;
    } cases[] = {{80, 160}, {80, 84}, {120, 80}, {80, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " BPM");
        Timeline session(c.from, 0);
        Deck deck(tape, session, 441);
        deck.renderTo(7 * kSecond);
        const auto rateBefore = fitToSession(nsOf(tape.frames()), c.from)->rate;
        const auto rateAfter = fitToSession(nsOf(tape.frames()), c.to)->rate;
        deck.worstStep = 0;
        session.setTempo(c.to, kZeroNs + nsOf(deck.cycle));
        std::vector<double> late;
        deck.renderTo(deck.cycle + 10 * kSecond, &late);
        const auto twoBeats = static_cast<std::size_t>(2 * 60.0 / c.to * kSecond / 441);
        EXPECT_LT(worstOf(late, twoBeats), 1.0);
        const double fastest = std::max(rateBefore, rateAfter) * (1 + kFollowCorrectionLimit);
        EXPECT_LE(deck.worstStep, tapeStep(tape) * static_cast<float>(fastest) * 1.001f);
    }
}

// A tape played once (a backing track) is held on the session's beat through
// its pass as a loop is, and ends where its pass ends: a stall that leaves it
// far behind just before its end does not take it round into another pass.
TEST(SessionFollow, ATapePlayedOnceKeepsToTheSessionThroughItsOnePass) {
    const Tape tape = sineTape(8.0, 800);  // 4 bars at 120 BPM
    const double passBlocks = 8.0 * kSecond / 441;
    for (const double skew : {300e-6, -300e-6}) {
        SCOPED_TRACE(testing::Message() << "skew " << skew);
        Timeline session(120, skew);
        Deck deck(tape, session, 441, std::nullopt, false);
        std::vector<double> late;
        deck.renderTo(20 * kSecond, &late);
        ASSERT_GT(static_cast<double>(late.size()), passBlocks - 2) << "a pass not played whole";
        EXPECT_LT(static_cast<double>(late.size()), passBlocks + 2) << "more than one pass played";
        EXPECT_LT(worstOf(late), 1.0);
    }

    Timeline session(120, 0);
    Deck deck(tape, session, 441, std::nullopt, false);
    std::vector<double> late;
    while (late.size() < static_cast<std::size_t>(passBlocks) - 3)
        deck.renderTo(deck.cycle + 441, &late);
    for (int i = 0; i < 5; ++i)  // 50 ms the server never gave, 30 ms before the pass ends
        deck.skipCycle();
    deck.renderTo(deck.cycle + 5 * kSecond, &late);
    EXPECT_LT(static_cast<double>(late.size()), passBlocks + 2) << "a stall took it round into another pass";
    EXPECT_NE(deck.control.state(0), ChannelState::Playing);
}

}  // namespace

namespace {

// A deck its local master starts on its word, on the session's beat 4: its
// 2-bar tape of 125 BPM spans 8 beats at the session's 120, so it starts in
// the middle of its place on the session's bars. It plays at 0.96 from its
// first frame and keeps the phase it started at, in step with the master
// (which plays at the session's tempo), rather than being sought onto the
// session's own bars or drifting 4 % a pass at its own speed.
TEST(SessionFollow, ATapeTheLocalMasterStartsFollowsTheSessionFromWhereItStarted) {
    const Tape tape = sineTape(3.84, 384);
    for (const double skew : {0.0, 300e-6}) {
        SCOPED_TRACE(testing::Message() << "skew " << skew);
        Timeline session(120, skew);
        const std::int64_t wordNs = kZeroNs + 1'750'000'000;  // beat 4 (beat 0.5 at kZeroNs)
        Deck deck(tape, session, 441, LoopStart{wordNs, 2'000'000'000, std::nullopt});
        ASSERT_NEAR(*deck.fromBeat, 4, 0.01);
        std::vector<double> late;
        deck.renderTo(60 * kSecond, &late);
        ASSERT_GT(late.size(), 5000u);
        EXPECT_LT(worstOf(late), 1.0);
    }
}

}  // namespace
