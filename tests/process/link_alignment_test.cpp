// Linked decks begin together, as heard: three real decks on one sound
// server, each with a burst of its own tone at its tape's first frame; what
// the server plays (the sink's monitor, or a JACK client patched to the decks)
// shows where each sync deck's first pass begins against the master's loop
// starts. On PulseAudio (and PipeWire's PulseAudio service, on a private
// PipeWire) each deck's timing is the server's estimate, so they meet within
// a few ms; on one JACK server the master names its loop start as
// a frame of the server's clock, and they start on that very frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "jack_recording.h"
#include "link_fixture.h"
#include "monitor_recording.h"
#include "private_pipewire.h"
#include "tape_files.h"
#include "tone_onsets.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr double kAmplitude = 0.5;
enum class Server { Pulse, Jack, PipeWire };

// Loose enough for a busy test machine; the benchmark holds the strict figure.
// A sanitizer build runs the decks several times slower, and the sound
// server's estimates of them scatter more.
#ifdef __SANITIZE_ADDRESS__
constexpr double kNearPulseMs = 15.0;
#else
constexpr double kNearPulseMs = 6.0;
#endif
// A stream that ran dry is heard late by up to what it holds (40 ms), as is
// a recording that missed cycles; the loop starts a deck could wrongly take
// lie a pass away.
constexpr double kStreamBufferMs = 100.0;
// On one JACK server: the same frame, as far as the onsets tell (about a frame).
constexpr double kSameFrame = 1.0;
// A master's words on one loop start lie closer than this (50 ms).
constexpr double kSameLoopStartFrames = 2205;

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

// Where a sync deck began, on one JACK server.
enum class OnJack {
    OnTheFrame,        // on the master's loop start
    MasterMoved,       // on the frame the master last named, the server having moved it since
    SkippedAtItsStart, // its start's cycle skipped, it began on the first frame of its next one
    NotMeasured,       // the recording missed cycles right at an onset
    Wrong,
};

class LinkAlignmentOn : public LinkTest {
protected:
    explicit LinkAlignmentOn(Server server) : server_(server) {}

    void SetUp() override {
        LinkTest::SetUp();
        if (server_ == Server::Jack) {
            ASSERT_TRUE(useTestJackServer()) << "no test JACK server (scripts/env.sh start_jack_server)";
        }
        if (server_ == Server::PipeWire) {
            // At the quantum a deck's own stream asks for; decks and the
            // recording reach it through PULSE_SERVER.
            pipewire_.emplace(256);
            ASSERT_TRUE(pipewire_->ready()) << "PipeWire did not come up";
            savedPulseServer_ = std::getenv("PULSE_SERVER") != nullptr ? std::getenv("PULSE_SERVER") : "";
            setenv("PULSE_SERVER", pipewire_->pulseEnv().at("PULSE_SERVER")->c_str(), 1);
        }
    }

    void TearDown() override {
        if (pipewire_) {
            setenv("PULSE_SERVER", savedPulseServer_.c_str(), 1);
            pipewire_.reset();
        }
        LinkTest::TearDown();
    }

    // Starts master and two sync decks with their tapes, arms both, records
    // until both have started, and checks their first bursts against the
    // master's. On JACK a recording that missed cycles right at an onset
    // cannot tell where it was; on PulseAudio a deck whose stream ran dry
    // (this machine was too busy to feed it) was heard late by however long
    // it stood dry, whatever its timing, and a deck kept from its callback
    // past the loop start the other took is starved too: the decks are
    // started again. If no run is clean, each sync deck must still have
    // begun on the master's loop start rather than on any other moment.
    void syncTwoDecksTo(const Deck& master, const Deck& first, const Deck& second) {
        constexpr int kTries = 3;
        bool measured = false;
        for (int attempt = 0; attempt < kTries && !measured && !HasFatalFailure(); ++attempt)
            measured = syncOnce(master, first, second, attempt + 1 == kTries);
    }

    // One run; false when it could not tell, and this is not the last.
    bool syncOnce(const Deck& master, const Deck& first, const Deck& second, bool last) {
        TempDir dir;
        const Deck decks[] = {master, first, second};
        std::string tapes[3];
        for (int i = 0; i < 3; ++i) {
            tapes[i] = dir.path("tape" + std::to_string(i) + ".wav");
            EXPECT_TRUE(writeFrames(tapes[i], burstTape(decks[i].seconds, decks[i].frequency, decks[i].side), 2,
                                    kRate));
        }
        const bool jack = server_ == Server::Jack;
        const DeckDriverOptions options{.args = {jack ? "--audio=jack" : "--audio=pulse"}};
        std::unique_ptr<HeardRecording> recording;
        if (jack)
            recording = std::make_unique<JackRecording>();
        else
            recording = std::make_unique<MonitorRecording>();
        if (!recording->ok()) {
            ADD_FAILURE() << "no recording";
            return true;
        }
        DeckDriverProcess masterDeck(options), firstDeck(options), secondDeck(options);
        DeckDriverProcess* all[] = {&masterDeck, &firstDeck, &secondDeck};
        for (int i = 0; i < 3; ++i) {
            start(*all[i]);
            EXPECT_TRUE(all[i]->command("load " + tapes[i]));
        }
        if (auto* patch = dynamic_cast<JackRecording*>(recording.get()))
            patch->connectDecks();
        // Both armed before the master plays, so that they hear of the same
        // loop start: a short master's next one is always near enough to be
        // told at once, and would be to a deck armed alone.
        makeMaster(masterDeck);
        arm(firstDeck);
        arm(secondDeck);
        EXPECT_TRUE(masterDeck.command("play"));
        // Each has begun once it has left its first frame.
        for (DeckDriverProcess* deck : {&firstDeck, &secondDeck})
            if (!waitFor([&] { return deck->state()["slider"] != "0"; }, 15s)) {
                ADD_FAILURE() << "a sync deck never started";
                return true;
            }
        const std::size_t until = recording->frames() + kRate / 2;
        EXPECT_TRUE(waitFor([&] { return recording->frames() >= until; }, 5s));
        const std::vector<std::int16_t> heard = recording->stop();
        const std::vector<double> masterStarts = toneOnsets(heard, master.side, master.frequency, kAmplitude);
        const std::vector<double> firstStarts = toneOnsets(heard, first.side, first.frequency, kAmplitude);
        const std::vector<double> secondStarts = toneOnsets(heard, second.side, second.frequency, kAmplitude);
        const bool ranDry = !jack && std::any_of(std::begin(all), std::end(all), [](DeckDriverProcess* deck) {
            return deck->state()["underruns"] != "0";
        });
        if (ranDry)
            std::printf("a deck's stream ran dry%s\n", last ? "" : ": started again");
        if (ranDry && !last)
            return false;
        if (masterStarts.size() < 2 || firstStarts.empty() || secondStarts.empty()) {
            ADD_FAILURE() << "not every deck was heard" << (ranDry ? " (a stream ran dry)" : "");
            return true;
        }
        const std::vector<double> syncStarts = {firstStarts.front(), secondStarts.front()};
        // Armed together, they take the same loop start unless one was kept
        // from its callback past it: on a starved machine its stream resumes
        // late, and the server's first timing reports then scatter widely.
        const bool keptWaiting = !jack && std::abs(ms(syncStarts[0] - syncStarts[1])) > kStreamBufferMs;
        if (keptWaiting && !last) {
            std::printf("a sync deck began a loop later than the other: started again\n");
            return false;
        }
        if (!jack) {
            expectNearTheMaster(masterStarts, syncStarts, ranDry ? kStreamBufferMs : kNearPulseMs);
            return true;
        }
        const auto& patch = static_cast<const JackRecording&>(*recording);
        const std::vector<std::uint32_t> words = masterDeck.wordFrames();
        std::vector<OnJack> verdicts;
        for (const double start : syncStarts)
            verdicts.push_back(onJack(patch, masterStarts, start, words));
        if (std::find(verdicts.begin(), verdicts.end(), OnJack::NotMeasured) != verdicts.end()) {
            if (!last)
                return false;
            expectNearTheMaster(masterStarts, syncStarts, kStreamBufferMs);
            return true;
        }
        for (std::size_t i = 0; i < syncStarts.size(); ++i)
            EXPECT_NE(verdicts[i], OnJack::Wrong) << onsetsAround(masterStarts, syncStarts[i]);
        return true;
    }

    // Through PulseAudio each deck's timing is the server's estimate.
    static void expectNearTheMaster(const std::vector<double>& masterStarts, const std::vector<double>& syncStarts,
                                    double nearMs) {
        for (const double start : syncStarts) {
            const double apart = frameFromNearest(masterStarts, start);
            std::printf("a sync deck: %+.2f frames from the master's loop start\n", apart);
            EXPECT_LE(std::abs(ms(apart)), nearMs) << onsetsAround(masterStarts, start);
        }
        EXPECT_LE(std::abs(ms(syncStarts[0] - syncStarts[1])), nearMs)
            << "armed together, they start on the same loop start";
    }

    // On one JACK server, in frames of the server's clock (the recording's
    // cycles name them; a cycle the server skipped the recording in is a gap
    // in it): a sync deck begins on the very frame the master's loop starts
    // on. But the server may skip a deck for a cycle or more, and the master's
    // words and the recording tell which:
    //  - the master skipped after its last word on that loop start (too late
    //    for the sync decks to follow): they began on the frame it last named;
    //  - the sync deck skipped in the cycle its start fell in: it began on the
    //    first frame of its next cycle, less than the late slack after it;
    //  - the recording skipped right at an onset: where a burst began is lost.
    static OnJack onJack(const JackRecording& recording, const std::vector<double>& masterStarts, double start,
                         const std::vector<std::uint32_t>& words) {
        constexpr std::size_t kAroundOnset = 256;
        const auto measurable = [&](double frame) {
            const auto f = static_cast<std::size_t>(frame);
            return f >= kAroundOnset && recording.skippedBetween(f - kAroundOnset, f + kAroundOnset) == 0;
        };
        // Frames from b to a on the server's clock.
        const auto apart = [&](double a, std::uint32_t b) {
            const double whole = std::floor(a);
            return static_cast<double>(static_cast<std::int32_t>(recording.clockFrame(static_cast<std::size_t>(whole)) - b)) +
                   (a - whole);
        };
        const std::uint32_t at = recording.clockFrame(static_cast<std::size_t>(std::round(start)));
        std::size_t k = 0;
        for (std::size_t i = 1; i < masterStarts.size(); ++i)
            if (std::abs(apart(masterStarts[i], at)) < std::abs(apart(masterStarts[k], at)))
                k = i;
        if (!measurable(start) || !measurable(masterStarts[k])) {
            std::printf("a sync deck: the recording missed cycles right at an onset\n");
            return OnJack::NotMeasured;
        }
        const double fromLoopStart = -apart(masterStarts[k], at) + (start - std::round(start));
        std::optional<std::uint32_t> lastWord;
        for (const std::uint32_t word : words)
            if (std::abs(apart(start, word)) < kSameLoopStartFrames)
                lastWord = word;
        const double fromLastWord = lastWord ? apart(start, *lastWord) : 1e9;
        std::printf("a sync deck: %+.2f frames from the master's loop start on the server's clock, %+.2f from the "
                    "master's last word on it (of %zu words)\n", fromLoopStart, fromLastWord, words.size());
        if (std::abs(fromLoopStart) <= kSameFrame)
            return OnJack::OnTheFrame;
        if (std::abs(fromLastWord) <= kSameFrame) {
            std::printf("  the server moved the master after its last word\n");
            return OnJack::MasterMoved;
        }
        // Server frames here count from a cycle's first frame.
        const std::int64_t onServer = recording.serverFrame(static_cast<std::size_t>(std::round(start)));
        const bool onACycleStart = onServer % static_cast<std::int64_t>(recording.periodFrames()) == 0;
        if (onACycleStart && fromLastWord > 0 && ms(fromLastWord) < 2.0) {
            std::printf("  the server skipped the deck in the cycle its start fell in\n");
            return OnJack::SkippedAtItsStart;
        }
        return OnJack::Wrong;
    }

    Server server_;
    std::optional<PrivatePipeWire> pipewire_;
    std::string savedPulseServer_;
};

class LinkAlignment : public LinkAlignmentOn, public testing::WithParamInterface<Server> {
protected:
    LinkAlignment() : LinkAlignmentOn(GetParam()) {}
};

TEST_P(LinkAlignment, SyncDecksBeginOnTheMastersLoopStart) {
    syncTwoDecksTo({2.0, 1000, 0}, {1.3, 2500, 1}, {0.9, 4000, 0});
}

std::string serverName(const testing::TestParamInfo<Server>& server) {
    switch (server.param) {
    case Server::Jack:
        return "Jack";
    case Server::PipeWire:
        return "PipeWire";
    case Server::Pulse:
        break;
    }
    return "Pulse";
}

INSTANTIATE_TEST_SUITE_P(OnEachServer, LinkAlignment, testing::Values(Server::Pulse, Server::Jack, Server::PipeWire),
                         serverName);

// A master whose last percent is shorter than a heartbeat tick still starts
// them: the master's telling and signalling are the same on either server.
class ShortMasterAlignment : public LinkAlignmentOn {
protected:
    ShortMasterAlignment() : LinkAlignmentOn(Server::Pulse) {}
};

TEST_F(ShortMasterAlignment, AShortMasterStillStartsThem) {
    syncTwoDecksTo({0.4, 1000, 0}, {1.1, 2500, 1}, {0.7, 4000, 0});
}

}  // namespace
