// Linked decks begin together, as heard: three real decks on one sound
// server, each with a burst of its own tone at its tape's first frame; what
// the server plays (the sink's monitor, or a JACK client patched to the decks)
// shows where each sync deck's first pass begins against the master's loop
// starts. On PulseAudio each deck's timing is the server's estimate, so they
// meet within a few ms; on one JACK server the master names its loop start as
// a frame of the server's clock, and they start on that very frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "jack_recording.h"
#include "link_fixture.h"
#include "monitor_recording.h"
#include "tape_files.h"
#include "tone_onsets.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr double kAmplitude = 0.5;
enum class Server { Pulse, Jack };

// Loose enough for a busy test machine; the benchmark holds the strict figure.
// A sanitizer build runs the decks several times slower, and the sound
// server's estimates of them scatter more.
#ifdef __SANITIZE_ADDRESS__
constexpr double kNearPulseMs = 15.0;
#else
constexpr double kNearPulseMs = 6.0;
#endif
// On one JACK server: the same frame, as far as the onsets tell (about a
// frame). A cycle the server skips a deck for (an xrun, which a virtual
// machine's late timer wake-ups make common) leaves that deck a period
// behind: whole periods off the frame are allowed, as many as it reported.
constexpr double kSameFrame = 1.0;

struct Deck {
    double seconds;
    double frequency;
    int side;
};

double ms(double frames) { return 1000.0 * frames / kRate; }

// Frames from the master onset nearest to `frame` (negative: before it).
double frameFromNearest(const std::vector<double>& onsets, double frame) {
    double best = 1e9;
    for (double onset : onsets)
        if (std::abs(frame - onset) < std::abs(best))
            best = frame - onset;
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

class LinkAlignment : public LinkTest, public testing::WithParamInterface<Server> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        if (GetParam() == Server::Jack) {
            ASSERT_TRUE(useTestJackServer()) << "no test JACK server (scripts/env.sh start_jack_server)";
        }
    }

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
        const bool jack = GetParam() == Server::Jack;
        const DeckDriverOptions options{.args = {jack ? "--audio=jack" : "--audio=pulse"}};
        std::unique_ptr<HeardRecording> recording;
        if (jack)
            recording = std::make_unique<JackRecording>();
        else
            recording = std::make_unique<MonitorRecording>();
        ASSERT_TRUE(recording->ok());
        DeckDriverProcess masterDeck(options), firstDeck(options), secondDeck(options);
        DeckDriverProcess* all[] = {&masterDeck, &firstDeck, &secondDeck};
        for (int i = 0; i < 3; ++i) {
            start(*all[i]);
            ASSERT_TRUE(all[i]->command("load " + tapes[i]));
        }
        if (auto* patch = dynamic_cast<JackRecording*>(recording.get()))
            patch->connectDecks();
        // Both armed before the master plays, so that they hear of the same
        // loop start: a short master's next one is always near enough to be
        // told at once, and would be to a deck armed alone.
        makeMaster(masterDeck);
        arm(firstDeck);
        arm(secondDeck);
        ASSERT_TRUE(masterDeck.command("play"));
        for (DeckDriverProcess* deck : {&firstDeck, &secondDeck})
            ASSERT_TRUE(waitFor([&] { return deck->state()["sync"] == "0"; }, 15s)) << "no signal";
        // Each has begun once it has left its first frame.
        for (DeckDriverProcess* deck : {&firstDeck, &secondDeck})
            ASSERT_TRUE(waitFor([&] { return deck->state()["slider"] != "0"; }, 15s)) << "never started";
        const std::size_t until = recording->frames() + kRate / 2;
        ASSERT_TRUE(waitFor([&] { return recording->frames() >= until; }, 5s));
        const std::vector<std::int16_t> heard = recording->stop();
        const int xruns = recording->xruns();
        const int period = jack ? static_cast<int>(static_cast<JackRecording&>(*recording).periodFrames()) : 0;
        if (jack)
            std::printf("the server missed %d cycles\n", xruns);
        // In ms from the nearest start allowed: on JACK the frame itself, or
        // whole periods off it, one for each cycle the server missed.
        const auto off = [&](double framesApart) {
            if (!jack)
                return std::abs(ms(framesApart));
            double best = std::abs(framesApart);
            for (int k = -xruns; k <= xruns; ++k)
                best = std::min(best, std::abs(framesApart - k * period));
            return best <= kSameFrame ? 0.0 : std::abs(ms(framesApart));
        };

        const std::vector<double> masterStarts = toneOnsets(heard, master.side, master.frequency, kAmplitude);
        const std::vector<double> firstStarts = toneOnsets(heard, first.side, first.frequency, kAmplitude);
        const std::vector<double> secondStarts = toneOnsets(heard, second.side, second.frequency, kAmplitude);
        ASSERT_GE(masterStarts.size(), 2u);
        ASSERT_FALSE(firstStarts.empty());
        ASSERT_FALSE(secondStarts.empty());
        const double nearMs = jack ? 0.0 : kNearPulseMs;
        for (const double start : {firstStarts.front(), secondStarts.front()}) {
            const double apart = frameFromNearest(masterStarts, start);
            std::printf("a sync deck: %+.2f frames from the master's loop start\n", apart);
            EXPECT_LE(off(apart), nearMs) << onsetsAround(masterStarts, start);
        }
        EXPECT_LE(off(firstStarts.front() - secondStarts.front()), nearMs)
            << "armed together, they start on the same loop start";
    }
};

TEST_P(LinkAlignment, SyncDecksBeginOnTheMastersLoopStart) {
    syncTwoDecksTo({2.0, 1000, 0}, {1.3, 2500, 1}, {0.9, 4000, 0});
}

// A master whose last percent is shorter than a heartbeat tick still starts them.
TEST_P(LinkAlignment, AShortMasterStillStartsThem) {
    syncTwoDecksTo({0.4, 1000, 0}, {1.1, 2500, 1}, {0.7, 4000, 0});
}

std::string serverName(const testing::TestParamInfo<Server>& server) {
    return server.param == Server::Jack ? "Jack" : "Pulse";
}

INSTANTIATE_TEST_SUITE_P(OnEachServer, LinkAlignment, testing::Values(Server::Pulse, Server::Jack), serverName);

}  // namespace
