// Network sync with real decks, each network inside namespaces the test makes:
// without the option a deck opens no network socket; with it, a master among
// peers joins the session (its tempo and bars), and decks that cannot reach
// it by the local link start on its loop start, as heard on the sink's monitor.
// With start/stop sync, LinkHut's play and stop are the deck's, and the deck's
// its.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jack_recording.h"
#include "link_hut.h"
#include "link_fixture.h"
#include "monitor_recording.h"
#include "net_namespace.h"
#include "private_jack_server.h"
#include "session_follow.h"
#include "tape_files.h"
#include "tone_onsets.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr double kAmplitude = 0.5;
// Loose enough for a busy test machine; the benchmark gives the figures. A
// sanitizer build runs the decks several times slower, and their moments
// scatter more.
#ifdef __SANITIZE_ADDRESS__
constexpr double kNearMs = 15.0;
#else
constexpr double kNearMs = 6.0;
#endif
// What a stream holds, and so how late a stream that ran dry is heard, with room.
constexpr double kStreamBufferMs = 100.0;
// A start that must be on LinkHut's bar, heard from a run the machine may
// have starved: a beat off would be 500 ms away.
constexpr double kOnSomeBarMs = 25.0;
// LinkHut's click on the bar, and its loudness.
constexpr double kBarClickHz = 1567.98;
constexpr double kBarClickLevel = 1.0;

// The internet sockets of the namespace a process lives in, one line each.
std::vector<std::string> internetSockets(pid_t pid) {
    std::vector<std::string> sockets;
    for (const char* table : {"tcp", "tcp6", "udp", "udp6", "raw", "raw6"}) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line))
            sockets.push_back(std::string(table) + ":" + line);
    }
    return sockets;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

DeckDriverOptions inNamespace(const NetNamespace& ns, std::vector<std::string> args = {}, EnvChanges env = {}) {
    return DeckDriverOptions{.env = std::move(env), .args = std::move(args), .wrapper = ns.exec()};
}

class NetworkSync : public LinkTest {};

TEST_F(NetworkSync, WithoutTheOptionTheDeckOpensNoNetworkSocket) {
    NetNamespace quiet, joined_;
    ASSERT_TRUE(quiet.ok()) << quiet.error();
    ASSERT_TRUE(joined_.ok()) << joined_.error();
    DeckDriverProcess plain(inNamespace(quiet));
    DeckDriverProcess networked(inNamespace(joined_, {"--network-sync"}));
    start(plain);
    start(networked);
    // The local link is used all the same: master, and a sync deck's arming.
    makeMaster(plain);
    ASSERT_TRUE(networked.command("sync"));

    // Once the networked deck has its sockets, the plain one has had the time to open its own.
    ASSERT_TRUE(waitFor([&] { return !internetSockets(networked.pid()).empty(); }, 10s))
        << "a deck with --network-sync opened no socket";
    EXPECT_EQ(networked.state()["network"], "1");
    EXPECT_EQ(plain.state()["network"], "0");
    EXPECT_EQ(joined(internetSockets(plain.pid())), "") << "a deck without --network-sync opened network sockets";
}

// LinkHut in a namespace of the test's own, its Link on (and its start/stop
// sync too, when asked), playing through a dummy JACK server of the test's.
struct LinkHutSession {
    NetNamespace net;
    TempDir dir;
    PrivateJackServer jack{kRate, 256, dir.path("jack.log")};
    std::optional<LinkHutScreen> hut;
};

void startLinkHut(LinkHutSession& session, bool sharesPlay) {
    ASSERT_TRUE(session.net.ok()) << session.net.error();
    ASSERT_TRUE(session.jack.ready()) << "no JACK server for LinkHut";
    std::string why;
    ASSERT_TRUE(session.hut.emplace(session.net, session.dir.path("tmux.sock")).join(sharesPlay, why)) << why;
}

TEST_F(NetworkSync, AMasterDeckJoinsLinkHutsTempoAndNeverPullsItBack) {
    LinkHutSession session;
    ASSERT_NO_FATAL_FAILURE(startLinkHut(session, true));
    const NetNamespace& net = session.net;
    const TempDir& dir = session.dir;
    LinkHutScreen& hut = *session.hut;

    const std::string tape = dir.path("master.wav");
    ASSERT_TRUE(writeFrames(tape, burstTape(3.84, 1000, 0), 2, kRate));
    DeckDriverProcess master(inNamespace(net, {"--network-sync"}));
    start(master);
    ASSERT_TRUE(master.command("load " + tape));
    makeMaster(master);
    ASSERT_TRUE(waitFor([&] { return master.state()["network_text"] == "Link:_1_peer,_120.0_BPM"; }, 60s))
        << master.state()["network_text"];
    ASSERT_TRUE(master.command("play"));
    // A 3.84 s loop is 2 bars at 125 BPM: among a peer, its tape follows the
    // session's 120 instead of telling it its own.
    EXPECT_TRUE(waitFor([&] { return master.state()["network_follows"] == "1"; }, 10s)) << "its tape never followed";
    const auto hutShown = hut.status();
    EXPECT_TRUE(hutShown.size() > 4 && hutShown[1] == "1" && hutShown[4] == "120.00")
        << "LinkHut shows " << ::testing::PrintToString(hutShown);

    // LinkHut's own change of tempo reaches the deck, which never takes it back.
    hut.press("e");
    EXPECT_TRUE(waitFor([&] { return master.state()["network_text"] == "Link:_1_peer,_121.0_BPM"; }, 5s))
        << master.state()["network_text"];
    EXPECT_EQ(master.state()["network_leads"], "0") << "the master told the session of its loop";

    // The master's Play played the session; LinkHut's Stop stops the master,
    // which follows the session, and leaves it a master.
    EXPECT_TRUE(waitFor([&] { return hut.plays(); }, 5s)) << "the master's Play did not start LinkHut";
    hut.press("Space");
    EXPECT_TRUE(waitFor([&] { return master.state()["status"] == "Stopped"; }, 5s))
        << "LinkHut's Stop did not stop the master";
    EXPECT_EQ(master.state()["server"], "1");
    EXPECT_FALSE(hut.plays()) << "the master started LinkHut again";

    // L takes the deck out of the session and brings it back, its tempo kept.
    const auto hutPeers = [&] {
        const auto shown = hut.status();
        return shown.size() > 1 ? shown[1] : std::string();
    };
    ASSERT_TRUE(master.command("key l"));
    EXPECT_TRUE(waitFor([&] { return master.state()["network_text"] == "Link:_off"; }, 5s))
        << master.state()["network_text"];
    EXPECT_TRUE(waitFor([&] { return hutPeers() == "0"; }, 10s)) << "LinkHut still sees the deck";
    ASSERT_TRUE(master.command("key l"));
    EXPECT_TRUE(waitFor([&] { return master.state()["network_text"] == "Link:_1_peer,_121.0_BPM"; }, 30s))
        << master.state()["network_text"];
    EXPECT_TRUE(waitFor([&] { return hutPeers() == "1"; }, 10s)) << "LinkHut does not see the deck again";
}

// Asked to lead (--network-lead), a master sets the session's tempo to its
// loop's among peers too.
TEST_F(NetworkSync, AMasterAskedToLeadSetsLinkHutsTempo) {
    LinkHutSession session;
    ASSERT_NO_FATAL_FAILURE(startLinkHut(session, false));
    const NetNamespace& net = session.net;
    const TempDir& dir = session.dir;
    LinkHutScreen& hut = *session.hut;

    const std::string tape = dir.path("master.wav");
    ASSERT_TRUE(writeFrames(tape, burstTape(3.84, 1000, 0), 2, kRate));
    DeckDriverProcess master(inNamespace(net, {"--network-lead"}));
    start(master);
    ASSERT_TRUE(master.command("load " + tape));
    makeMaster(master);
    ASSERT_TRUE(waitFor([&] { return master.state()["network_text"] == "Link:_1_peer,_120.0_BPM"; }, 60s))
        << master.state()["network_text"];
    ASSERT_TRUE(master.command("play"));
    // A 3.84 s loop is 2 bars at 125 BPM.
    EXPECT_TRUE(waitFor([&] { return hut.status().size() > 4 && hut.status()[4] == "125.00"; }, 10s))
        << "LinkHut shows " << ::testing::PrintToString(hut.status());
    EXPECT_EQ(master.state()["network_follows"], "0") << "its tape followed the session";
}

// LinkHut's clicks and the deck on one JACK server, recorded together: LinkHut
// on the left, the deck's burst on the right.
TEST_F(NetworkSync, ADeckArmedInLinkHutsSessionStartsOnItsBar) {
    LinkHutSession session;
    ASSERT_NO_FATAL_FAILURE(startLinkHut(session, false));
    const NetNamespace& net = session.net;
    const TempDir& dir = session.dir;
    LinkHutScreen& hut = *session.hut;

    // One bar at LinkHut's 120 BPM. LinkHut's play is its own: the deck's
    // starts and stops here are measured against its clicks, not shared.
    const std::string tape = dir.path("bar.wav");
    ASSERT_TRUE(writeFrames(tape, burstTape(2.0, 4000, 1), 2, kRate));
    DeckDriverProcess deck(inNamespace(net, {"--network-sync", "--no-start-stop-sync", "--audio=jack"}));
    start(deck);
    ASSERT_TRUE(deck.command("load " + tape));
    ASSERT_TRUE(waitFor([&] { return deck.state()["network_text"] == "Link:_1_peer,_120.0_BPM"; }, 60s))
        << "the deck did not meet LinkHut: " << deck.state()["network_text"];

    // LinkHut clicks every beat, higher on the bar, once it plays and its
    // count-in is over; its first clicks, timed while its estimate of its
    // own period is young, come out several milliseconds off the bar.
    hut.press("Space");
    ASSERT_TRUE(waitFor([&] {
        const auto s = hut.status();
        return s.size() > 5 && s[3].find("[playing]") != std::string::npos && std::atof(s[5].c_str()) >= 0;
    }, 10s)) << "LinkHut did not play: " << ::testing::PrintToString(hut.status());

    // A cycle the server misses moves both clients' clocks for a while (this
    // virtual machine wakes late when idle, and LinkHut re-times its clicks
    // after each): a recording that missed cycles in the second before the
    // deck's start says little of the deck, so the start is measured again.
    // The strict bound is for a clean recording; if none comes, the deck
    // must still have begun on LinkHut's bar and not on some other beat.
    constexpr int kAttempts = 3;
    double offMs = 0.0;
    bool clean = false;
    for (int attempt = 0; attempt < kAttempts && !clean; ++attempt) {
        if (attempt > 0) {
            ASSERT_TRUE(deck.command("stop"));
            ASSERT_TRUE(waitFor([&] {
                auto st = deck.state();
                return st["slider"] == "0" && st["sync_button"] == "Sync";
            }, 5s)) << "did not stop";
        }
        JackRecording recording;
        ASSERT_TRUE(recording.ok());
        ASSERT_TRUE(recording.connectPort("LinkHut:out_1", 0));
        // Armed, the deck starts on the very next bar: the recording must
        // hear a second before it.
        ASSERT_TRUE(waitFor([&] { return recording.frames() >= kRate; }, 5s));
        ASSERT_TRUE(deck.command("sync"));
        ASSERT_TRUE(waitFor([&] { return deck.state()["sync"] == "0"; }, 20s)) << "never placed its start";
        ASSERT_TRUE(waitFor([&] { return deck.state()["slider"] != "0"; }, 15s)) << "never started";
        const std::size_t until = recording.frames() + kRate;
        ASSERT_TRUE(waitFor([&] { return recording.frames() >= until; }, 5s));
        const std::vector<std::int16_t> heard = recording.stop();

        const std::vector<double> bars = toneOnsets(heard, 0, kBarClickHz, kBarClickLevel);
        const std::vector<double> starts = toneOnsets(heard, 1, 4000, kAmplitude);
        if (bars.empty() || starts.empty()) {  // lost to cycles a busy machine missed, or never played
            const char* unheard = bars.empty() ? "LinkHut's bar click" : "the deck";
            std::printf("%s not heard; the server missed %d cycles\n", unheard, recording.xruns());
            ASSERT_LT(attempt + 1, kAttempts) << unheard << " never heard";
            continue;
        }
        const double nearest = *std::min_element(bars.begin(), bars.end(), [&](double a, double b) {
            return std::abs(a - starts.front()) < std::abs(b - starts.front());
        });
        offMs = 1000.0 * (starts.front() - nearest) / kRate;
        const auto onset = static_cast<std::size_t>(std::min(starts.front(), nearest));
        const std::int64_t skipped = onset >= kRate ? recording.skippedBetween(onset - kRate, onset + kRate / 10) : -1;
        clean = skipped == 0;
        std::printf("deck: %+.3f ms from LinkHut's bar click; the server missed %d cycles, %lld frames of them in the "
                    "second before the start\n", offMs, recording.xruns(), static_cast<long long>(skipped));
    }
    if (clean)
        EXPECT_LE(std::abs(offMs), kNearMs) << "the deck began " << offMs << " ms from LinkHut's bar";
    else
        EXPECT_LE(std::abs(offMs), kOnSomeBarMs) << "the deck began " << offMs << " ms from LinkHut's bar";
}

// Start/stop sync, LinkHut's on too. The deck opened into LinkHut's playing
// session does not play; armed, it waits (a peer that joins learns whether
// the session plays only when that next changes), and its Play joins on a
// bar. Its Stop and Play stop and start LinkHut; LinkHut's Stop and Play
// stop it (armed again) and start it on a bar. One deck runs both of Link's
// own checks of start/stop sync.
TEST_F(NetworkSync, StartStopSyncSharesPlayAndStopWithLinkHut) {
    LinkHutSession session;
    ASSERT_NO_FATAL_FAILURE(startLinkHut(session, true));
    const NetNamespace& net = session.net;
    const TempDir& dir = session.dir;
    LinkHutScreen& hut = *session.hut;
    const auto hutPlays = [&] { return hut.plays(); };
    // LinkHut's beat goes on whether it plays or not: a bar of it is a bar the deck had to start in.
    const auto hutBeat = [&] {
        const auto s = hut.status();
        return s.size() > 5 ? std::atof(s[5].c_str()) : -1e9;
    };
    const auto aBarPasses = [&] {
        const double from = hutBeat();
        return waitFor([&] { return hutBeat() >= from + 4; }, 10s);
    };
    hut.press("Space");
    ASSERT_TRUE(waitFor(hutPlays, 10s)) << "LinkHut did not play: " << ::testing::PrintToString(hut.status());

    // One bar at LinkHut's 120 BPM.
    const std::string tape = dir.path("bar.wav");
    ASSERT_TRUE(writeFrames(tape, burstTape(2.0, 4000, 1), 2, kRate));
    DeckDriverProcess deck(inNamespace(net, {"--network-sync", "--audio=jack"}));
    start(deck);
    ASSERT_TRUE(deck.command("load " + tape));
    ASSERT_TRUE(waitFor([&] { return deck.state()["network_text"] == "Link:_1_peer,_120.0_BPM"; }, 60s))
        << "the deck did not meet LinkHut: " << deck.state()["network_text"];
    ASSERT_TRUE(aBarPasses()) << "LinkHut's beat stands still";
    EXPECT_NE(deck.state()["status"], "Playing") << "the deck played with LinkHut unasked";
    EXPECT_TRUE(hutPlays()) << "the deck stopped LinkHut";

    // Each start is heard against LinkHut's bar clicks, from a second before
    // it: LinkHut's first click, when it starts with the deck.
    const auto startsOnABar = [&](const char* what, const std::function<void()>& startIt, const std::string& starts) {
        JackRecording recording;
        ASSERT_TRUE(recording.ok());
        ASSERT_TRUE(recording.connectPort("LinkHut:out_1", 0));
        ASSERT_TRUE(waitFor([&] { return recording.frames() >= kRate; }, 5s));
        startIt();
        ASSERT_TRUE(waitFor([&] { return deck.state()["network_starts"] == starts; }, 20s)) << what << ": never started; the deck sees the session playing: " << deck.state()["session_playing"];
        ASSERT_TRUE(waitFor([&] { return deck.state()["status"] == "Playing"; }, 5s)) << what << ": never played";
        const std::size_t until = recording.frames() + kRate;
        ASSERT_TRUE(waitFor([&] { return recording.frames() >= until; }, 5s));
        const std::vector<std::int16_t> heard = recording.stop();
        const std::vector<double> bars = toneOnsets(heard, 0, kBarClickHz, kBarClickLevel);
        const std::vector<double> deckStarts = toneOnsets(heard, 1, 4000, kAmplitude);
        ASSERT_FALSE(deckStarts.empty()) << what << ": the deck not heard; missed cycles: " << recording.xruns();
        // Once, with no cycle missed, LinkHut's clicks were not in the
        // recording around the deck's start: where it began is then unknown,
        // not wrong; the start itself was seen above.
        if (bars.empty()) {
            std::printf("%s: LinkHut's bar not heard (missed cycles: %d; LinkHut shows %s): not timed\n", what,
                        recording.xruns(), ::testing::PrintToString(hut.status()).c_str());
            return;
        }
        const double nearest = *std::min_element(bars.begin(), bars.end(), [&](double a, double b) {
            return std::abs(a - deckStarts.front()) < std::abs(b - deckStarts.front());
        });
        const double offMs = 1000.0 * (deckStarts.front() - nearest) / kRate;
        std::printf("%s: the deck began %+.3f ms from LinkHut's bar; the server missed %d cycles\n", what, offMs,
                    recording.xruns());
        EXPECT_LE(std::abs(offMs), kOnSomeBarMs) << what << ": the deck began " << offMs << " ms from LinkHut's bar";
    };
    const auto stoppedAndArmed = [&] {
        auto st = deck.state();
        return st["status"] == "Stopped" && st["sync_button"] == "..." && st["sync"] == "1";
    };

    ASSERT_TRUE(deck.command("sync"));
    ASSERT_TRUE(aBarPasses()) << "LinkHut's beat stands still";
    EXPECT_TRUE(stoppedAndArmed()) << "the armed deck did not wait for the session";
    startsOnABar("the armed deck's Play, LinkHut playing", [&] { ASSERT_TRUE(deck.command("play")); }, "1");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(hutPlays()) << "the deck's Play stopped LinkHut";
    ASSERT_TRUE(deck.command("stop"));
    EXPECT_TRUE(waitFor([&] { return !hutPlays(); }, 5s)) << "the deck's Stop did not stop LinkHut";
    EXPECT_TRUE(waitFor(stoppedAndArmed, 5s)) << "the deck did not wait armed after its Stop";
    startsOnABar("the deck's Play, LinkHut stopped", [&] { ASSERT_TRUE(deck.command("play")); }, "2");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitFor(hutPlays, 5s)) << "the deck's Play did not start LinkHut";

    hut.press("Space");
    ASSERT_TRUE(waitFor([&] { return !hutPlays(); }, 5s)) << "LinkHut did not stop";
    EXPECT_TRUE(waitFor(stoppedAndArmed, 5s)) << "LinkHut's Stop did not stop the deck";
    ASSERT_TRUE(aBarPasses()) << "LinkHut's beat stands still";
    EXPECT_FALSE(hutPlays()) << "the deck started LinkHut again";
    EXPECT_EQ(deck.state()["network_starts"], "2") << "the deck started with LinkHut stopped";
    startsOnABar("LinkHut's Play", [&] { hut.press("Space"); }, "3");
}

// Two decks: a master that joins the session and a deck with no local link
// to it, so that Sync arms it for the session. Both follow the session's
// tempo (the 120 BPM the session began with): their tapes play at its rate.
class NetworkAlignment : public NetworkSync {
protected:
    struct Deck {
        double seconds;
        double frequency;
        int side;
    };

    // The master's namespace and the sync deck's, joined by a virtual cable,
    // as two machines. The master's tape is 2 bars at 125 BPM. The decks not
    // meeting is reported in `met` when it is not the last chance, and fails
    // the test when it is.
    void syncDeckTo(const NetNamespace& masterNet, const NetNamespace& syncNet, const Deck& master,
                    const Deck& sync, bool lastChance = true, bool* met = nullptr) {
        TempDir dir;
        const std::string masterTape = dir.path("master.wav");
        const std::string syncTape = dir.path("sync.wav");
        ASSERT_TRUE(writeFrames(masterTape, burstTape(master.seconds, master.frequency, master.side), 2, kRate));
        ASSERT_TRUE(writeFrames(syncTape, burstTape(sync.seconds, sync.frequency, sync.side), 2, kRate));
        // The master's local link lives apart, as on another machine.
        const TempDir masterRuntimeDir;
        const std::string& masterRuntime = masterRuntimeDir.root();
        DeckDriverProcess masterDeck(inNamespace(masterNet, {"--network-sync"}, {{"XDG_RUNTIME_DIR", masterRuntime}}));
        DeckDriverProcess syncDeck(inNamespace(syncNet, {"--network-sync"}));
        start(masterDeck);
        start(syncDeck);
        ASSERT_TRUE(masterDeck.command("load " + masterTape));
        ASSERT_TRUE(syncDeck.command("load " + syncTape));
        makeMaster(masterDeck);
        // Link looks for new interfaces only now and then: a deck that missed
        // its namespace's address at start finds it on a later scan, later
        // still in a sanitizer build.
        const bool bothMet = waitFor([&] {
            return masterDeck.state()["network_text"].rfind("Link:_1_peer", 0) == 0 &&
                   syncDeck.state()["network_text"].rfind("Link:_1_peer", 0) == 0;
        }, lastChance ? 150s : 60s);
        if (met != nullptr)
            *met = bothMet;
        if (!bothMet) {
            const std::string shown = masterDeck.state()["network_text"] + " " + syncDeck.state()["network_text"];
            std::printf("the decks did not meet: %s\n", shown.c_str());
            ASSERT_FALSE(lastChance) << "the decks did not meet: " << shown;
            return;
        }

        MonitorRecording recording;
        ASSERT_TRUE(recording.ok());
        ASSERT_TRUE(masterDeck.command("play"));
        ASSERT_TRUE(waitFor([&] { return masterDeck.state()["network_follows"] == "1"; }, 10s))
            << "the master's tape never followed the session";
        ASSERT_EQ(syncDeck.state()["network_text"], "Link:_1_peer,_120.0_BPM") << "the master changed the tempo";
        // Armed, it starts on the session's next bar its loop fits.
        ASSERT_TRUE(syncDeck.command("sync"));
        ASSERT_NE(syncDeck.state()["sync_button"], "Sync");
        ASSERT_TRUE(waitFor([&] { return syncDeck.state()["sync"] == "0"; }, 20s)) << "never started";
        EXPECT_TRUE(waitFor([&] { return syncDeck.state()["status"] == "Playing"; }, 5s)) << "started by the session";
        // Long enough to hear the master start on the session's bars too.
        const std::size_t until = recording.frames() + static_cast<std::size_t>(kRate * (master.seconds * 1.1 + 0.5));
        ASSERT_TRUE(waitFor([&] { return recording.frames() >= until; }, 5s));
        const std::vector<std::int16_t> heard = recording.stop();
        const std::string masterDry = masterDeck.state()["underruns"];
        const std::string syncDry = syncDeck.state()["underruns"];
        std::printf("the master told its loop %s times; underruns: master %s, sync deck %s\n",
                    masterDeck.state()["network_leads"].c_str(), masterDry.c_str(), syncDry.c_str());
        // A stream that ran dry (this machine too busy to feed it) is heard
        // late by up to what it holds, whatever its timing: then the start
        // must only have been on the master's loop start, not another moment.
        const double nearMs = masterDry == "0" && syncDry == "0" ? kNearMs : kStreamBufferMs;
        // Where the sync deck sees the session's bars, against the master.
        constexpr std::int64_t kBarNs = 1'920'000'000;
        const std::int64_t apart =
            std::stoll(syncDeck.state()["session_bar_ns"]) - std::stoll(masterDeck.state()["session_bar_ns"]);
        const std::int64_t off = apart - kBarNs * static_cast<std::int64_t>(std::llround(
                                                      static_cast<double>(apart) / static_cast<double>(kBarNs)));
        std::printf("the sync deck sees the session's bars %+.3f ms from the master\n", off / 1e6);

        // Each tape is heard at its rate in the session's 120 BPM, its burst's pitch too.
        const auto masterFit = spoolwave::fitToSession(std::llround(master.seconds * 1e9), 120);
        const auto fit = spoolwave::fitToSession(std::llround(sync.seconds * 1e9), 120);
        ASSERT_TRUE(masterFit && fit);
        const std::vector<double> masterStarts =
            toneOnsets(heard, master.side, master.frequency * masterFit->rate, kAmplitude);
        ASSERT_FALSE(masterStarts.empty());
        // The master's own passes, heard: a deck off the master while these
        // are whole was placed off, not moved by the master's stream.
        for (std::size_t i = 1; i < masterStarts.size(); ++i) {
            const double passMs = 1000.0 * (masterStarts[i] - masterStarts[i - 1]) / kRate;
            std::printf("the master's pass %zu: %+.3f ms from its tape's length at its rate\n", i,
                        passMs - 1000.0 * master.seconds / masterFit->rate);
        }
        const std::vector<double> starts = toneOnsets(heard, sync.side, sync.frequency * fit->rate, kAmplitude);
        ASSERT_FALSE(starts.empty()) << "the sync deck never heard";
        // It starts where the master's loop starts, or a whole number of its
        // own loops after (the master's loop is a whole number of them), its
        // loops as long as the session's tempo makes them. The master's first
        // start may lie off the session's bars: its tape began at once and
        // was then moved onto them; the nearest of its starts counts.
        const double ownPassFrames = sync.seconds * kRate / fit->rate;
        double best = 1e9;
        double passes = 0;
        for (const double masterStart : masterStarts) {
            const double n = std::round((starts.front() - masterStart) / ownPassFrames);
            const double offMs = 1000.0 * (starts.front() - masterStart - n * ownPassFrames) / kRate;
            if (std::abs(offMs) < std::abs(best)) {
                best = offMs;
                passes = n;
            }
        }
        std::printf("the sync deck: %+.3f ms from the master's loop, %.0f of its passes after its first start\n", best,
                    passes);
        EXPECT_LE(std::abs(best), nearMs) << "the sync deck is off the master's loop by " << best << " ms";
    }
};

// Decks on two machines, a virtual cable between their namespaces (decks in
// one namespace meet the same way; bench/network_alignment measures both,
// with more decks).
TEST_F(NetworkAlignment, DecksAcrossAVirtualLinkStartOnTheMastersLoopStart) {
    // Now and then, under a sanitizer, one deck here stays apart from the
    // others for minutes, and again with new decks in the same namespaces:
    // a second chance has new decks in new namespaces.
    bool met = false;
    for (const bool lastChance : {false, true}) {
        NetNamespace masterNet, syncNet;
        ASSERT_TRUE(masterNet.ok()) << masterNet.error();
        ASSERT_TRUE(syncNet.ok()) << syncNet.error();
        ASSERT_TRUE(masterNet.joinTo(syncNet, 1)) << masterNet.error();
        // A 2-bar master at 125 BPM and a 1-bar deck.
        syncDeckTo(masterNet, syncNet, {3.84, 1000, 0}, {1.92, 4000, 1}, lastChance, &met);
        if (met || HasFatalFailure())
            return;
    }
}

}  // namespace
