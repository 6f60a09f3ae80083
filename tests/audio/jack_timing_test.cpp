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

TEST(JackTiming, TwoDecksPlaceAStartOnTheServersClock) {
    ASSERT_TRUE(useTestJackServer());
    const Tape left = loudTape(16384);
    const Tape right = loudTape(8192);
    Deck a(left);
    Deck b(right);
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_NE(a.output.clientName(), b.output.clientName()) << "JACK names each client apart";
    a.control.setPan(0, -1.0f); // a on the left only, b on the right only
    b.control.setPan(0, 1.0f);
    JackRecording recording;
    ASSERT_TRUE(recording.ok());
    // A server just started still settles its clock (and may skip a period).
    ASSERT_TRUE(waitFor([&] { return recording.frames() > 44100; }, 5s));

    // Both start together (most often in one period). Then each deck's
    // latest moment is read: its last block's first frame and when that
    // frame is heard, as the output gave it.
    a.control.play(0, true);
    b.control.play(0, true);
    std::int64_t startA = 0;
    std::int64_t startB = 0;
    ASSERT_TRUE(waitFor([&] { return a.started(startA) && b.started(startB); }, 2s, [] {}));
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
    ASSERT_TRUE(waitFor([&] { return recording.frames() > 48510; }, 5s));
    const std::vector<std::int16_t> heard = recording.stop();

    // The same frames found in the recording: the start where the tape turns
    // loud, and the latest moment as many frames after it.
    const auto onset = [&](int side) {
        std::size_t i = 0;
        while (i < heard.size() / 2 && heard[2 * i + static_cast<std::size_t>(side)] == 0)
            ++i;
        return i;
    };
    const double heardA = recording.heardUs(onset(0) + static_cast<std::size_t>(momentA.frame - startA));
    const double heardB = recording.heardUs(onset(1) + static_cast<std::size_t>(momentB.frame - startB));
    std::printf("heard (JACK us): A says %.1f, the server %.1f; B says %.1f, the server %.1f\n", momentA.jackUs,
                heardA, momentB.jackUs, heardB);
    // Within a frame: each deck carries JACK's clock over to CLOCK_MONOTONIC
    // with an offset it reads when the two clocks can be read close together,
    // which in a sanitizer build may be some periods back.
    const double frameUs = 1e6 / 44100;
    EXPECT_NEAR(momentA.jackUs, heardA, frameUs);
    EXPECT_NEAR(momentB.jackUs, heardB, frameUs);
}

} // namespace
