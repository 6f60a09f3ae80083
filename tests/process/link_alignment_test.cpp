// Linked decks begin together, as heard: three real decks on one sound
// server, each with a burst of its own tone at its tape's first frame; the
// sink's monitor shows where each sync deck's first pass begins against the
// master's loop starts.
#include <algorithm>
#include <cmath>
#include <string>

#include "link_fixture.h"
#include "monitor_recording.h"
#include "tape_files.h"
#include "tone_onsets.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr double kAmplitude = 0.5;
// Loose enough for a busy test machine; the benchmark holds the strict figure.
constexpr double kNearMs = 6.0;

struct Deck {
    double seconds;
    double frequency;
    int side;
};

double ms(double frames) { return 1000.0 * frames / kRate; }

// The master onset nearest to `frame`, as a distance in ms.
double msFromNearest(const std::vector<double>& onsets, double frame) {
    double best = 1e9;
    for (double onset : onsets)
        best = std::min(best, std::abs(ms(frame - onset)));
    return best;
}

// The onsets within a second of `frame`, in ms from it: what a failure shows.
std::string onsetsAround(const std::vector<double>& onsets, double frame) {
    std::string text = "master onsets near it (ms):";
    for (double onset : onsets)
        if (std::abs(ms(onset - frame)) < 1000)
            text += " " + std::to_string(ms(onset - frame));
    return text;
}

class LinkAlignment : public LinkTest {
protected:
    // Starts master and two sync decks with their tapes, arms both, records
    // until both have started, and checks their first bursts against the master's.
    void syncTwoDecksTo(const Deck& master, const Deck& first, const Deck& second) {
        TempDir dir;
        const Deck decks[] = {master, first, second};
        std::string tapes[3];
        for (int i = 0; i < 3; ++i) {
            tapes[i] = dir.path("tape" + std::to_string(i) + ".wav");
            ASSERT_TRUE(writeFrames(tapes[i], burstTape(decks[i].seconds, decks[i].frequency, decks[i].side), 2,
                                    kRate));
        }
        DeckDriverProcess masterDeck, firstDeck, secondDeck;
        DeckDriverProcess* all[] = {&masterDeck, &firstDeck, &secondDeck};
        for (int i = 0; i < 3; ++i) {
            start(*all[i]);
            ASSERT_TRUE(all[i]->command("load " + tapes[i]));
        }
        makeMaster(masterDeck);
        MonitorRecording recording;
        ASSERT_TRUE(recording.ok());
        ASSERT_TRUE(masterDeck.command("play"));
        arm(firstDeck);
        arm(secondDeck);
        for (DeckDriverProcess* deck : {&firstDeck, &secondDeck})
            ASSERT_TRUE(waitFor([&] { return deck->state()["sync"] == "0"; }, 15s)) << "no signal";
        // Each has begun once it has left its first frame.
        for (DeckDriverProcess* deck : {&firstDeck, &secondDeck})
            ASSERT_TRUE(waitFor([&] { return deck->state()["slider"] != "0"; }, 15s)) << "never started";
        const std::size_t until = recording.frames() + kRate / 2;
        ASSERT_TRUE(waitFor([&] { return recording.frames() >= until; }, 5s));
        const std::vector<std::int16_t> heard = recording.stop();

        const std::vector<double> masterStarts = toneOnsets(heard, master.side, master.frequency, kAmplitude);
        const std::vector<double> firstStarts = toneOnsets(heard, first.side, first.frequency, kAmplitude);
        const std::vector<double> secondStarts = toneOnsets(heard, second.side, second.frequency, kAmplitude);
        ASSERT_GE(masterStarts.size(), 2u);
        ASSERT_FALSE(firstStarts.empty());
        ASSERT_FALSE(secondStarts.empty());
        EXPECT_LE(msFromNearest(masterStarts, firstStarts.front()), kNearMs)
            << onsetsAround(masterStarts, firstStarts.front());
        EXPECT_LE(msFromNearest(masterStarts, secondStarts.front()), kNearMs)
            << onsetsAround(masterStarts, secondStarts.front());
        EXPECT_LE(std::abs(ms(firstStarts.front() - secondStarts.front())), kNearMs)
            << "armed together, they start on the same loop start";
    }
};

TEST_F(LinkAlignment, SyncDecksBeginOnTheMastersLoopStart) {
    syncTwoDecksTo({2.0, 1000, 0}, {1.3, 2500, 1}, {0.9, 4000, 0});
}

// A master whose last percent is shorter than a heartbeat tick still starts them.
TEST_F(LinkAlignment, AShortMasterStillStartsThem) {
    syncTwoDecksTo({0.4, 1000, 0}, {1.1, 2500, 1}, {0.7, 4000, 0});
}

}  // namespace
