// Network sync with real decks, each network inside namespaces the test makes:
// without the option a deck opens no network socket; with it, a master leads
// the session and decks that cannot reach it by the local link start on its
// loop start, as heard on the sink's monitor.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "monitor_recording.h"
#include "net_namespace.h"
#include "tape_files.h"
#include "tone_onsets.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;
constexpr double kAmplitude = 0.5;
// Loose enough for a busy test machine; the benchmark gives the figures.
constexpr double kNearMs = 6.0;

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

// Three decks: a master leading the session and two decks with no local link
// to it, so that Sync arms them for the session.
class NetworkAlignment : public NetworkSync {
protected:
    struct Deck {
        double seconds;
        double frequency;
        int side;
    };

    // The master's namespace and the sync decks' (the same one, or another
    // joined to it by a virtual cable). The master's tape is 2 bars at 125 BPM.
    void syncTwoDecksTo(const NetNamespace& masterNet, const NetNamespace& syncNet, const Deck& master,
                        const Deck& first, const Deck& second) {
        TempDir dir;
        const Deck decks[] = {master, first, second};
        std::string tapes[3];
        for (int i = 0; i < 3; ++i) {
            tapes[i] = dir.path("tape" + std::to_string(i) + ".wav");
            ASSERT_TRUE(writeFrames(tapes[i], burstTape(decks[i].seconds, decks[i].frequency, decks[i].side), 2,
                                    kRate));
        }
        // The master's local link lives apart, as on another machine.
        char pattern[] = "/tmp/spoolwave-master-runtime.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string masterRuntime = pattern;
        DeckDriverProcess masterDeck(inNamespace(masterNet, {"--network-sync"}, {{"XDG_RUNTIME_DIR", masterRuntime}}));
        DeckDriverProcess firstDeck(inNamespace(syncNet, {"--network-sync"}));
        DeckDriverProcess secondDeck(inNamespace(syncNet, {"--network-sync"}));
        DeckDriverProcess* all[] = {&masterDeck, &firstDeck, &secondDeck};
        for (int i = 0; i < 3; ++i) {
            start(*all[i]);
            ASSERT_TRUE(all[i]->command("load " + tapes[i]));
        }
        makeMaster(masterDeck);
        for (DeckDriverProcess* deck : all)
            ASSERT_TRUE(waitFor([&] { return deck->state()["network_text"].rfind("Link:_2_peers", 0) == 0; }, 20s))
                << "the decks did not meet: " << deck->state()["network_text"];

        MonitorRecording recording;
        ASSERT_TRUE(recording.ok());
        ASSERT_TRUE(masterDeck.command("play"));
        for (DeckDriverProcess* deck : {&firstDeck, &secondDeck}) {
            ASSERT_TRUE(waitFor([&] { return deck->state()["network_text"] == "Link:_2_peers,_125.0_BPM"; }, 10s))
                << "the master's tempo did not reach it: " << deck->state()["network_text"];
            arm(*deck);
        }
        for (DeckDriverProcess* deck : {&firstDeck, &secondDeck})
            ASSERT_TRUE(waitFor([&] { return deck->state()["sync"] == "0"; }, 20s)) << "never placed its start";
        for (DeckDriverProcess* deck : {&firstDeck, &secondDeck})
            ASSERT_TRUE(waitFor([&] { return deck->state()["slider"] != "0"; }, 15s)) << "never started";
        const std::size_t until = recording.frames() + kRate / 2;
        ASSERT_TRUE(waitFor([&] { return recording.frames() >= until; }, 5s));
        const std::vector<std::int16_t> heard = recording.stop();
        std::system(("rm -rf '" + masterRuntime + "'").c_str());

        const std::vector<double> masterStarts = toneOnsets(heard, master.side, master.frequency, kAmplitude);
        ASSERT_GE(masterStarts.size(), 2u);
        for (const Deck& deck : {first, second}) {
            const std::vector<double> starts = toneOnsets(heard, deck.side, deck.frequency, kAmplitude);
            ASSERT_FALSE(starts.empty()) << deck.frequency << " Hz never heard";
            // It starts where the master's loop starts, or a whole number of its own loops after.
            const double ownPassFrames = deck.seconds * kRate;
            double best = 1e9;
            for (double onset : masterStarts)
                for (double at = onset; at < onset + master.seconds * kRate - 1; at += ownPassFrames)
                    if (std::abs(starts.front() - at) < std::abs(best))
                        best = 1000.0 * (starts.front() - at) / kRate;
            std::printf("%.0f Hz deck: %+.3f ms from the master's loop\n", deck.frequency, best);
            best = std::abs(best);
            EXPECT_LE(best, kNearMs) << deck.frequency << " Hz deck off the master's loop by " << best << " ms";
        }
    }
};

TEST_F(NetworkAlignment, DecksInOneNamespaceStartOnTheMastersLoopStart) {
    NetNamespace net;
    ASSERT_TRUE(net.ok()) << net.error();
    // A 2-bar master at 125 BPM; a 2-bar deck and a 1-bar deck.
    syncTwoDecksTo(net, net, {3.84, 1000, 0}, {3.84, 2500, 1}, {1.92, 4000, 0});
}

TEST_F(NetworkAlignment, DecksAcrossAVirtualLinkStartOnTheMastersLoopStart) {
    NetNamespace masterNet, syncNet;
    ASSERT_TRUE(masterNet.ok()) << masterNet.error();
    ASSERT_TRUE(syncNet.ok()) << syncNet.error();
    ASSERT_TRUE(masterNet.joinTo(syncNet, 1)) << masterNet.error();
    syncTwoDecksTo(masterNet, syncNet, {3.84, 1000, 0}, {3.84, 2500, 1}, {1.92, 4000, 0});
}

}  // namespace
