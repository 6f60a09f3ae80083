// The mixer rendered offline, exactly as the sound server's callback renders it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "channel_control.h"
#include "mixer.h"
#include "offline_output.h"
#include "tape.h"

using namespace spoolwave::audio;

namespace {

// Frames per second for the tapes and the mixer, so the usual block of 441 frames lasts 10 ms.
constexpr int kRate = 44100;

// A tape of a sine holding a whole number of periods, at the given amplitude.
Tape sineTape(int channels, std::int64_t frames, int periods, double amplitude = 0.5) {
    Tape tape;
    tape.channels = channels;
    for (std::int64_t i = 0; i < frames; ++i) {
        // With whole periods the frame after the last would equal the first, so a loop wrap adds
        // no step of its own. Both channels get the same value, and scaling by 32767 keeps an
        // amplitude of 1 inside 16 bits.
        const double v = amplitude * std::sin(2.0 * M_PI * periods * static_cast<double>(i) / frames);
        for (int c = 0; c < channels; ++c)
            tape.samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
    }
    return tape;
}

// The value expected at full gain. Dividing by 32768, a power of two, is exact in a float, so
// tests can compare for equality. The channel is clamped so that either output side can be asked
// of a mono tape.
float sampleOf(const Tape& tape, std::int64_t frame, int channel) {
    return tape.samples[static_cast<std::size_t>(frame * tape.channels + std::min(channel, tape.channels - 1))] /
           32768.0f;
}

// One tape on channel 0 of a mixer, with everything rendered so far kept in one buffer. The tape
// is held by reference, so it must outlive the rig; the tests declare it first.
struct Rig {
    explicit Rig(const Tape& t, bool loop = true) : tape(t) {
        output.open(kRate);
        output.start(mixer, 40, 10);
        EXPECT_TRUE(control.attach(0, tape, loop));
    }

    // Renders in blocks of `block` frames, appending to `out`.
    void render(std::size_t frames, std::size_t block = 441) {
        while (frames > 0) {
            // The last block may be shorter: 3500 frames in blocks of 333 make ten full blocks and
            // one of 170.
            const std::size_t n = std::min(frames, block);
            const std::vector<float>& made = output.render(n);
            out.insert(out.end(), made.begin(), made.end());
            frames -= n;
        }
    }
    // Samples are interleaved left, right: frame 1500 on side 1 is out[3001].
    float at(std::size_t frame, int side) const { return out[2 * frame + static_cast<std::size_t>(side)]; }
    std::size_t frames() const { return out.size() / 2; }

    const Tape& tape;
    OfflineOutput output;
    Mixer mixer{kRate};
    // Takes the mixer and reads the output's clock, so it is declared after both; members are
    // initialised in the order of declaration.
    ChannelControl control{mixer, [this] { return output.nowNs(); }};
    std::vector<float> out;
};

TEST(MixerRender, LoopWrapIsSampleExact) {
    const Tape tape = sineTape(2, 1000, 3);
    Rig rig(tape);
    rig.control.play(0, false);
    // 333 does not divide 1000, so the wraps fall inside blocks. The first is at frame 1000, the
    // second frame of the fourth block.
    rig.render(3500, 333);
    for (std::size_t i = 0; i < rig.frames(); ++i)
        ASSERT_EQ(rig.at(i, 0), sampleOf(tape, static_cast<std::int64_t>(i % 1000), 0)) << "frame " << i;
    // 3500 frames are three whole passes and 500 frames of the fourth.
    EXPECT_EQ(rig.control.position(0), 500);
    EXPECT_EQ(rig.control.state(0), ChannelState::Playing);
}

TEST(MixerRender, OncePassStopsAtItsEndAndRestarts) {
    const Tape tape = sineTape(1, 1000, 2);
    Rig rig(tape, false);
    rig.control.play(0, true);
    rig.render(1500);
    // Exact from frame 0, so a start at the beginning of the tape has no fade-in. Side 1 is
    // compared with channel 0, since a mono tape sounds on both sides.
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(rig.at(i, 1), sampleOf(tape, static_cast<std::int64_t>(i), 0));
    for (std::size_t i = 1000; i < 1500; ++i)
        ASSERT_EQ(rig.at(i, 0), 0.0f);
    EXPECT_EQ(rig.control.state(0), ChannelState::Stopped);
    EXPECT_EQ(rig.control.position(0), 0);

    // The flag does not ask for a restart here. Position 0 comes from the pass having ended, so
    // frame 1500 of the output is tape frame 0 again.
    rig.control.play(0, false);
    EXPECT_EQ(rig.control.state(0), ChannelState::Playing);
    rig.render(200);
    EXPECT_EQ(rig.at(1500 + 150, 0), sampleOf(tape, 150, 0)) << "an ended pass plays again from its beginning";
}

TEST(MixerRender, PauseHoldsThePositionAndResumeGoesOn) {
    const Tape tape = sineTape(2, 10000, 10);
    Rig rig(tape);
    rig.control.play(0, false);
    rig.render(1000);
    rig.control.pause(0);
    EXPECT_EQ(rig.control.state(0), ChannelState::Paused);
    rig.render(1000);
    const std::int64_t held = rig.control.position(0);
    // The voice goes on reading the tape while it fades, so the held position lies one ramp past
    // the frame where the pause was given.
    EXPECT_EQ(held, 1000 + rig.mixer.rampFrames()) << "stops where its fade-out ends";
    for (std::size_t i = 1000 + static_cast<std::size_t>(rig.mixer.rampFrames()); i < 2000; ++i)
        ASSERT_EQ(rig.at(i, 0), 0.0f);

    rig.control.play(0, false);
    rig.render(1000);
    EXPECT_EQ(rig.control.position(0), held + 1000);
    // Playing resumes at output frame 2000, so 2999 is 999 frames beyond the held position.
    EXPECT_EQ(rig.at(2999, 1), sampleOf(tape, held + 999, 1));
}

TEST(MixerRender, SeekWhilePausedAnswersAtOnceAndPlaysFromThere) {
    const Tape tape = sineTape(2, 10000, 7);
    Rig rig(tape);
    rig.control.setPosition(0, 4321);
    // No block has been rendered yet, so the answer has to reflect the seek just sent and not what
    // the mixer has reached.
    EXPECT_EQ(rig.control.position(0), 4321) << "before anything is mixed";
    rig.control.setPosition(0, 999999);
    EXPECT_EQ(rig.control.position(0), 10000) << "past the end is the end";
    rig.control.setPosition(0, 4321);
    // A channel that is not playing stays where it was put while blocks go by. These 100 silent
    // frames are the offset in the last check.
    rig.render(100);
    EXPECT_EQ(rig.control.position(0), 4321);
    rig.control.play(0, false);
    rig.render(1000);
    EXPECT_EQ(rig.at(100 + 999, 0), sampleOf(tape, 4321 + 999, 0));
}

TEST(MixerRender, GainsAndPan) {
    struct Case {
        int channels;
        float volume;
        float pan;
        float left;  // expected gain on each side
        float right;
    };
    // Pan turns down the side it moves away from and leaves the other at the full volume: 0.5
    // gives left 0.5 and right 1, and -0.25 gives left 1 and right 0.75. Mono and stereo tapes
    // follow the same rule.
    const Case cases[] = {
        {2, 1.0f, 0.0f, 1.0f, 1.0f},  {2, 0.5f, 0.0f, 0.5f, 0.5f},  {2, 1.0f, -1.0f, 1.0f, 0.0f},
        {2, 1.0f, 0.5f, 0.5f, 1.0f},  {2, 0.0f, 0.3f, 0.0f, 0.0f},  {1, 1.0f, 0.0f, 1.0f, 1.0f},
        {1, 0.8f, 1.0f, 0.0f, 0.8f},  {1, 1.0f, -0.25f, 1.0f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, volume " << c.volume << ", pan " << c.pan);
        const Tape tape = sineTape(c.channels, 4410, 10);
        Rig rig(tape);
        // Volume and pan are set before playing, so the expected gains hold from frame 0 with no
        // ramp towards them.
        rig.control.setVolume(0, c.volume);
        rig.control.setPan(0, c.pan);
        rig.control.play(0, false);
        rig.render(2000);
        // A period is 441 frames, which 37 does not divide, so the sparse checks land on different
        // parts of the wave.
        for (std::size_t i = 0; i < 2000; i += 37) {
            EXPECT_NEAR(rig.at(i, 0), sampleOf(tape, static_cast<std::int64_t>(i), 0) * c.left, 1e-6);
            EXPECT_NEAR(rig.at(i, 1), sampleOf(tape, static_cast<std::int64_t>(i), 1) * c.right, 1e-6);
        }
    }
}

// Commands while the tape is audible never make the output step further than
// the tape itself steps.
TEST(MixerRender, CommandsWhileAudibleAreClickFree) {
    const Tape tape = sineTape(2, 44100, 440, 0.9);
    // The largest step between neighbouring tape frames, about 0.056 for 440 periods in 44100
    // frames at amplitude 0.9. A click would show as a larger step.
    float tapeStep = 0;
    for (std::int64_t i = 1; i < tape.frames(); ++i)
        tapeStep = std::max(tapeStep, std::abs(sampleOf(tape, i, 0) - sampleOf(tape, i - 1, 0)));

    // The order matters, as each command acts on the state the ones before it left: a resume needs
    // the pause ahead of it, and "pause and seek" sends two commands before the next block.
    const std::vector<std::pair<const char*, std::function<void(ChannelControl&)>>> commands = {
        {"volume down", [](ChannelControl& c) { c.setVolume(0, 0.1f); }},
        {"volume up", [](ChannelControl& c) { c.setVolume(0, 1.0f); }},
        {"pan hard left", [](ChannelControl& c) { c.setPan(0, -1.0f); }},
        {"pan back", [](ChannelControl& c) { c.setPan(0, 0.0f); }},
        {"pause", [](ChannelControl& c) { c.pause(0); }},
        {"resume", [](ChannelControl& c) { c.play(0, false); }},
        {"seek", [](ChannelControl& c) { c.setPosition(0, 12345); }},
        {"restart", [](ChannelControl& c) { c.play(0, true); }},
        {"pause and seek", [](ChannelControl& c) { c.pause(0); c.setPosition(0, 30001); }},
        {"resume again", [](ChannelControl& c) { c.play(0, false); }},
    };
    Rig rig(tape);
    rig.control.play(0, false);
    rig.render(1000);
    for (const auto& [name, command] : commands) {
        const std::size_t from = rig.frames();
        command(rig.control);
        rig.render(1000, 128);
        float worst = 0;
        // Begins at the first frame after the command and compares it with the last one before, so
        // a jump right at the command counts too. The 1000 frames rendered earlier make i - 1
        // valid.
        for (std::size_t i = from; i < rig.frames(); ++i)
            for (int side = 0; side < 2; ++side)
                worst = std::max(worst, std::abs(rig.at(i, side) - rig.at(i - 1, side)));
        EXPECT_LE(worst, tapeStep * 1.0001f) << name;
    }
}

TEST(MixerRender, ReleasedTapeIsAcknowledgedAfterItsFadeOut) {
    const Tape tape = sineTape(2, 44100, 100);
    Rig rig(tape);
    rig.control.play(0, false);
    rig.render(500);
    // The number returned names this release, and 0 would mean failure. The tape has to stay alive
    // until released() says yes to that number, since the voice still reads it while fading out.
    const std::uint64_t seq = rig.control.release(0);
    ASSERT_NE(seq, 0u);
    // Nothing has been rendered since the release, so the mixer cannot have acknowledged it.
    EXPECT_FALSE(rig.control.released(0, seq));
    rig.render(static_cast<std::size_t>(rig.mixer.rampFrames()) + 10);
    EXPECT_TRUE(rig.control.released(0, seq));
    for (std::size_t i = rig.frames() - 5; i < rig.frames(); ++i)
        EXPECT_EQ(rig.at(i, 0), 0.0f);
}

// What the output reads to know it may stop asking for sound: the frame after
// the last one that sounded or took a command; -1 while a voice plays, its
// fade-out included.
TEST(MixerRender, SilentSinceTheLastSoundOrCommand) {
    const Tape tape = sineTape(2, 10000, 10);
    Rig rig(tape);
    rig.render(441);
    EXPECT_EQ(rig.mixer.silentSince(), 441) << "the attach was taken in the first block";
    rig.render(441);
    EXPECT_EQ(rig.mixer.silentSince(), 441);
    rig.control.play(0, false);
    rig.render(441);
    EXPECT_EQ(rig.mixer.silentSince(), -1);
    rig.control.pause(0);
    // 100 frames are fewer than the fade needs, so the voice still sounds at the end of this
    // block.
    rig.render(100);
    EXPECT_EQ(rig.mixer.silentSince(), -1) << "still fading out";
    rig.render(441);
    EXPECT_EQ(rig.mixer.silentSince(), static_cast<std::int64_t>(rig.frames())) << "the fade ended in this block";
    rig.render(441);
    // The value stays at the end of the block in which the fade finished. The answer is as fine as
    // a block, not the exact frame of the last sound.
    EXPECT_EQ(rig.mixer.silentSince(), static_cast<std::int64_t>(rig.frames() - 441));
    rig.control.setVolume(0, 0.5f);
    rig.render(441);
    EXPECT_EQ(rig.mixer.silentSince(), static_cast<std::int64_t>(rig.frames())) << "a command was taken";
}

// An output may stop asking for sound while all is silent (a corked stream)
// and ask again a while later: the stream's frames then follow the clock, so
// a moment maps to the frame it mapped to before. A voice that plays is never
// skipped, whatever the clock does.
TEST(MixerRender, SilentFramesFollowTheClockPlayingOnesDoNot) {
    constexpr std::int64_t kMs = 1'000'000;
    constexpr std::int64_t kBlockNs = 10 * kMs; // 441 frames
    Mixer mixer(kRate);
    std::vector<float> block(2 * 441);
    const std::int64_t t0 = 1000 * kMs;
    mixer.render_RT(block.data(), 441, t0);
    mixer.render_RT(block.data(), 441, t0 + kBlockNs);
    const std::int64_t aim = t0 + 5000 * kMs;
    const std::int64_t aimed = mixer.timing().frameHeardAt(aim);
    // The block before ended at 20 ms, so this one comes 1980 ms late. All is silent, so the frame
    // count jumps ahead by that gap, 87318 frames, and `aim` keeps its frame.
    mixer.render_RT(block.data(), 441, t0 + 2000 * kMs);
    EXPECT_EQ(mixer.timing().frameHeardAt(aim), aimed) << "the same moment, the same frame";
    // The block starts at the frame heard at its own time, and the mixed count then stands 441
    // frames further.
    EXPECT_EQ(mixer.timing().mixed(), mixer.timing().frameHeardAt(t0 + 2000 * kMs) + 441);

    const Tape tape = sineTape(2, 44100, 100);
    ChannelControl control(mixer);
    control.attach(0, tape, true);
    control.play(0, false);
    const std::int64_t t1 = t0 + 3000 * kMs;
    mixer.render_RT(block.data(), 441, t1);
    const std::int64_t mixed = mixer.timing().mixed();
    // The same kind of gap, with a voice playing: the count grows by one block alone, because a
    // jump would skip part of the tape.
    mixer.render_RT(block.data(), 441, t1 + 1000 * kMs);
    EXPECT_EQ(mixer.timing().mixed(), mixed + 441);
    EXPECT_EQ(block[0], sampleOf(tape, 441, 0)) << "the tape goes on where it was";
}

// A change armed for the loop start is heard from the first frame of the next pass.
TEST(MixerRender, AVolumeArmedForTheLoopStartTakesEffectOnTheWrap) {
    const Tape tape = sineTape(2, 1000, 3);
    Rig rig(tape);
    rig.control.play(0, false);
    rig.render(400);
    // Armed at frame 400 of the pass. The 600 frames left are four blocks of 128 and 88 frames
    // more, so the wrap falls inside a block and the change must take effect there, not at the
    // block's edge.
    ASSERT_TRUE(rig.control.setVolumeAtLoopStart(0, 0.0f));
    rig.render(1100, 128);
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(rig.at(i, 1), sampleOf(tape, static_cast<std::int64_t>(i), 1)) << "frame " << i;
    // Exact zeros from the first frame of the pass: the armed volume does not ramp.
    for (std::size_t i = 1000; i < 1500; ++i)
        ASSERT_EQ(rig.at(i, 1), 0.0f) << "frame " << i;

    ASSERT_TRUE(rig.control.setVolumeAtLoopStart(0, 1.0f));
    // Stops right before the wrap at frame 2000, so this time the change falls on the first frame
    // of a new render.
    rig.render(500, 128);
    for (std::size_t i = 1500; i < 2000; ++i)
        ASSERT_EQ(rig.at(i, 1), 0.0f) << "frame " << i;
    rig.render(1000, 128);
    for (std::size_t i = 2000; i < 3000; ++i)
        ASSERT_EQ(rig.at(i, 1), sampleOf(tape, static_cast<std::int64_t>(i % 1000), 1)) << "frame " << i;

    ASSERT_TRUE(rig.control.setVolumeAtLoopStart(0, 0.0f));
    // An empty value withdraws the armed change, so the pass beginning at frame 3000 keeps its
    // volume.
    ASSERT_TRUE(rig.control.setVolumeAtLoopStart(0, std::nullopt));
    rig.render(1000, 128);
    EXPECT_EQ(rig.at(3500, 1), sampleOf(tape, 500, 1)) << "disarmed: nothing changes at the wrap";
}

// Varispeed: a rate of r reads the tape r frames a frame, between its
// frames; a pass lasts passFrames / r frames, and comes round seamlessly.
TEST(MixerRender, AtARateAPassLastsItsFramesOverTheRateAndWrapsOnIt) {
    constexpr std::int64_t kPass = 4410;
    const Tape tape = sineTape(1, kPass, 5, 0.9);
    for (const double rate : {0.8, 1.25, 0.7, 1.33}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        Rig rig(tape);
        // Set before playing, so the rate holds from frame 0; a change while playing would glide
        // and upset the sums below.
        rig.control.setRate(0, rate);
        rig.control.play(0, false);
        const std::size_t frames = 5 * 4410 + 100;
        rig.render(frames, 441);
        float worst = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            // Output frame i reads the tape at i * rate, wrapped to the pass. That is often
            // between two frames, so the comparison is with the sine itself, scaled as sineTape
            // scales it.
            const double read = std::fmod(static_cast<double>(i) * rate, kPass);
            const double want = 0.9 * 32767 / 32768 * std::sin(2 * M_PI * 5 * read / kPass);
            worst = std::max(worst, static_cast<float>(std::abs(rig.at(i, 0) - want)));
        }
        EXPECT_LT(worst, 1e-3) << "the tape as read at its rate, round every wrap";
        // At rate 0.8, 22150 frames read 17720 tape frames, which is four passes and 80 frames.
        // The last wrap is then due at 4 * 4410 / 0.8 = 22050, and the position at 80.
        const double passes = std::floor(static_cast<double>(frames) * rate / kPass);
        EXPECT_NEAR(static_cast<double>(rig.mixer.lastLoopStart_RT(0)), std::ceil(passes * kPass / rate), 1.0)
            << "the last wrap falls where its passes ran out";
        EXPECT_NEAR(static_cast<double>(rig.control.position(0)), std::fmod(frames * rate, kPass), 2.0)
            << "the position is told in tape frames";
    }
}

// Back at rate 1 and placed on a frame again, the tape is read exactly as a
// tape that never changed rate; a rate of exactly 1 never leaves that path.
TEST(MixerRender, RateOneReadsTheTapeUntouched) {
    const Tape tape = sineTape(2, 1000, 3);
    Rig rig(tape);
    rig.control.setRate(0, 1.0);
    rig.control.play(0, false);
    rig.render(2500, 333);
    for (std::size_t i = 0; i < 2500; ++i)
        ASSERT_EQ(rig.at(i, 0), sampleOf(tape, static_cast<std::int64_t>(i % 1000), 0)) << "frame " << i;

    // Playing at 1.3 can leave the voice between two tape frames, and going back to rate 1 does
    // not by itself move it onto one. The seek to frame 100 does.
    rig.control.setRate(0, 1.3);
    rig.render(1000);
    rig.control.setRate(0, 1.0);
    rig.control.pause(0);
    // Long enough for the fade-out to finish, so the seek reaches a silent voice.
    rig.render(500);
    rig.control.setPosition(0, 100);
    rig.control.play(0, false);
    rig.render(3000);
    // Playing resumes at output frame 4000 from tape frame 100. The ramp is left out because the
    // voice fades in there; after it, each sample must match exactly.
    const std::size_t from = 4000 + static_cast<std::size_t>(rig.mixer.rampFrames());
    for (std::size_t i = from; i < rig.frames(); ++i)
        ASSERT_EQ(rig.at(i, 1), sampleOf(tape, static_cast<std::int64_t>((100 + i - 4000) % 1000), 1)) << "frame " << i;
}

// A rate change glides: the output never steps further than the tape does at
// the fastest rate it plays at.
TEST(MixerRender, ARateChangeIsClickFree) {
    const Tape tape = sineTape(2, 44100, 440, 0.9);
    float tapeStep = 0;
    for (std::int64_t i = 1; i < tape.frames(); ++i)
        tapeStep = std::max(tapeStep, std::abs(sampleOf(tape, i, 0) - sampleOf(tape, i - 1, 0)));
    Rig rig(tape);
    rig.control.play(0, false);
    rig.render(1000);
    double fastest = 1;
    for (const double rate : {0.8, 1.25, 0.97, 1.0, 0.5, 1.4}) {
        // A running maximum, because a glide starts from the rate before: on the way from 1.25 to
        // 0.97 the tape is still read at up to 1.25 and may step 1.25 times as far.
        fastest = std::max(fastest, rate);
        const std::size_t from = rig.frames();
        rig.control.setRate(0, rate);
        rig.render(1000, 128);
        float worst = 0;
        for (std::size_t i = from; i < rig.frames(); ++i)
            for (int side = 0; side < 2; ++side)
                worst = std::max(worst, std::abs(rig.at(i, side) - rig.at(i - 1, side)));
        EXPECT_LE(worst, tapeStep * static_cast<float>(fastest) * 1.001f) << "to rate " << rate;
    }
}

} // namespace
