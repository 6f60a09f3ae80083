// On a JACK server: the timing model read from the server's frame clock. Two
// outputs (two clients, as two decks would be) each start a tape whose first
// sample is loud; the moment each says that sample is heard must be, to well
// under a frame, the moment the server's clock gives the frame at which a
// capture client finds it, plus the playback latency. Two decks that aim at
// one moment then land on one frame.
#include <gtest/gtest.h>

#include <jack/jack.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "channel_control.h"
#include "jack_output.h"
#include "jack_recording.h"
#include "mixer.h"
#include "tape.h"
#include "wait.h"

using namespace spoolwave::audio;
using namespace std::chrono_literals;

namespace {

Tape loudTape(std::int16_t value) {
    Tape tape;
    tape.channels = 2;
    tape.samples.assign(2 * 44100, value);
    return tape;
}

struct Deck {
    explicit Deck(const Tape& tape) : tape_(tape) {
        ok = output.open(44100) && output.start(mixer, 0, 0) && control.attach(0, tape_, false);
    }
    // The stream frame at which the newest play started.
    bool started(std::int64_t& frame) const {
        Anchor anchor;
        if (!mixer.report(0).anchorAt(INT64_MAX, anchor) || !anchor.moving)
            return false;
        frame = anchor.streamFrame;
        return true;
    }

    const Tape& tape_;
    Mixer mixer{44100};
    JackOutput output; // stopped before the mixer it renders goes
    ChannelControl control{mixer};
    bool ok = false;
};

struct Heard {
    double saysA, serverA, saysB, serverB; // JACK us
    int xruns;
};

// Two decks started together; each deck's latest moment (its last block's
// first frame and when that frame is heard, as the output gave it) beside
// when the recording heard that frame.
Heard startTwoDecks() {
    const Tape left = loudTape(16384);
    const Tape right = loudTape(8192);
    Deck a(left);
    Deck b(right);
    EXPECT_TRUE(a.ok && b.ok);
    EXPECT_NE(a.output.clientName(), b.output.clientName()) << "JACK names each client apart";
    a.control.setPan(0, -1.0f); // a on the left only, b on the right only
    b.control.setPan(0, 1.0f);
    JackRecording recording;
    EXPECT_TRUE(recording.ok());
    // A server just started still settles its clock (and may skip a period).
    EXPECT_TRUE(waitFor([&] { return recording.frames() > 44100; }, 5s));
    const int settled = recording.xruns();

    a.control.play(0, true);
    b.control.play(0, true);
    std::int64_t startA = 0;
    std::int64_t startB = 0;
    EXPECT_TRUE(waitFor([&] { return a.started(startA) && b.started(startB); }, 2s, [] {}));
    const std::int64_t offsetNs = monotonicMinusJackNs();
    struct Moment {
        std::int64_t frame;
        double jackUs;
    };
    const auto latest = [&](const Deck& deck) {
        const StreamTiming::Block block = deck.mixer.timing().lastBlock();
        return Moment{block.frame, static_cast<double>(block.heardNs - offsetNs) / 1000.0};
    };
    const Moment momentA = latest(a);
    const Moment momentB = latest(b);
    EXPECT_TRUE(waitFor([&] { return recording.frames() > 48510; }, 5s));
    const std::vector<std::int16_t> heard = recording.stop();

    // The same frames found in the recording: the start where the tape turns
    // loud, and the latest moment as many frames after it.
    const auto onset = [&](int side) {
        std::size_t i = 0;
        while (i < heard.size() / 2 && heard[2 * i + static_cast<std::size_t>(side)] == 0)
            ++i;
        return i;
    };
    return {momentA.jackUs, recording.heardUs(onset(0) + static_cast<std::size_t>(momentA.frame - startA)),
            momentB.jackUs, recording.heardUs(onset(1) + static_cast<std::size_t>(momentB.frame - startB)),
            recording.xruns() - settled};
}

TEST(JackTiming, TwoDecksPlaceAStartOnTheServersClock) {
    ASSERT_TRUE(useTestJackServer());
    // A cycle the server misses moves its clock's estimate of the moments
    // around it: such a run tells nothing of the decks, and is made again.
    Heard heard{};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        heard = startTwoDecks();
        if (testing::Test::HasFailure() || heard.xruns == 0)
            break;
        std::printf("the server missed %d cycles: once more\n", heard.xruns);
    }
    ASSERT_FALSE(testing::Test::HasFailure());
    std::printf("heard (JACK us): A says %.1f, the server %.1f; B says %.1f, the server %.1f\n", heard.saysA,
                heard.serverA, heard.saysB, heard.serverB);
    // Within a frame: each deck carries JACK's clock over to CLOCK_MONOTONIC
    // with an offset it reads when the two clocks can be read close together,
    // which in a sanitizer build may be some periods back.
    const double frameUs = 1e6 / 44100;
    EXPECT_NEAR(heard.saysA, heard.serverA, frameUs) << "the server missed " << heard.xruns << " cycles";
    EXPECT_NEAR(heard.saysB, heard.serverB, frameUs) << "the server missed " << heard.xruns << " cycles";
}

} // namespace
