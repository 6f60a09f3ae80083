// A set that comes back, with real decks: the state file across runs, OSC
// control's socket, and decks under a stand-in session manager written from
// the NSM API document, each network inside namespaces the test makes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "jack_recording.h"
#include "link_fixture.h"
#include "monitor_recording.h"
#include "net_namespace.h"
#include "nsm_stand_in.h"
#include "osc_test_client.h"
#include "tape_files.h"
#include "tone_onsets.h"
#include "toolkit_complaints.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;
const std::string kDeck = SPOOLWAVE_BIN_DIR "/app/spoolwave";
// Two decks on one PulseAudio server begin within a few ms (see link_alignment_test).
#ifdef __SANITIZE_ADDRESS__
constexpr double kNearMs = 15.0;
#else
constexpr double kNearMs = 6.0;
#endif

double ms(double frames) { return 1000.0 * frames / kRate; }

// The internet sockets of the network namespace a process lives in, one line each.
std::vector<std::string> sockets(pid_t pid) {
    std::vector<std::string> sockets;
    for (const char* table : {"udp", "udp6", "tcp", "tcp6"}) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line))
            sockets.push_back(std::string(table) + ":" + line);
    }
    return sockets;
}

// The local address of a line of /proc/net/udp and the like ("0100007F:4269").
std::string localAddress(const std::string& line) {
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string slot, local;
    words >> slot >> local;
    return local;
}

std::string hexPort(int port) {
    char text[8];
    std::snprintf(text, sizeof text, ":%04X", port);
    return text;
}

std::vector<std::string> inside(const NetNamespace& ns, std::vector<std::string> argv) {
    std::vector<std::string> words = ns.exec();
    words.insert(words.end(), argv.begin(), argv.end());
    return words;
}

// Ends a deck as a session manager does, and says how long it took to go;
// none if it hangs. How soon it goes is a figure for a benchmark: a sanitizer
// build's deck on a busy machine takes over a second.
std::optional<std::chrono::milliseconds> endBySigterm(ChildProcess& deck, int* status) {
    const auto asked = Clock::now();
    kill(deck.pid(), SIGTERM);
    const std::optional<int> exited = deck.waitForExit(10s);
    if (!exited)
        return std::nullopt;
    *status = *exited;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
}

// The JSON value of a field in a state reply, as text.
std::string field(const std::string& json, const std::string& name) {
    const std::size_t at = json.find("\"" + name + "\": ");
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + name.size() + 4;
    return json.substr(from, json.find_first_of(",\n", from) - from);
}

// The deck's window is up (and so are its signal handlers). Both conditions:
// xdotool matches any one of them unless told --all.
bool windowUp(pid_t pid) {
    return waitFor([&] {
        return !commandOutput("xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                              " --name '^Spool Wave$' 2>/dev/null").empty();
    }, 20s, [] { std::this_thread::sleep_for(20ms); });
}

// The deck's state as it answers a query on its OSC port, asked again until
// the deck is there to answer. A reply to a query given up on (a busy
// machine's deck answers late) is thrown away, not taken for today's state.
std::string stateOf(OscTestClient& client, int port) {
    std::string state;
    waitFor([&] {
        while (client.receive("/deck/state", 0ms)) {
        }
        client.send(port, "/deck/state", oscMessage(""));
        const auto reply = client.receive("/deck/state", 1s);
        state = reply && !reply->args.empty() ? reply->args[0] : "";
        return !state.empty();
    }, 20s);
    return state;
}

void tell(OscTestClient& client, int port, const char* path, lo_message message) {
    ASSERT_TRUE(client.send(port, path, message)) << path;
}
void press(OscTestClient& client, int port, const char* key) { tell(client, port, "/deck/key", oscMessage("s", key)); }

// A state reply with its tape's path resolved through links.
std::string withTapeResolved(std::string state) {
    const std::string tape = field(state, "tape");
    if (tape.size() > 2) {
        const std::string path = tape.substr(1, tape.size() - 2);
        state.replace(state.find(tape), tape.size(), "\"" + std::filesystem::canonical(path).string() + "\"");
    }
    return state;
}

class Session : public LinkTest {
protected:
    NetNamespace ns_;
    TempDir dir_;
    std::unique_ptr<OscTestClient> client_;
};

TEST_F(Session, AStateFileComesBackAcrossRuns) {
    const std::string tape = dir_.path("tone.wav");
    const std::string state = dir_.path("deck.json");
    ASSERT_TRUE(writeTone(tape, ToneSpec{.seconds = 2.0}));
    writeBytes(state, "{\"level\": ");

    std::string first;
    {
        ChildProcess deck({kDeck, "--state=" + state, "--position=10,20", tape}, {}, dir_.path("first.err"));
        ASSERT_TRUE(waitFor([&] { return fileText(dir_.path("first.err")).find("cannot read the state file") !=
                                          std::string::npos; }, 10s));
        EXPECT_EQ(fileText(state + ".damaged"), "{\"level\": ") << "the damaged file is not kept";
        // A save on request, once the window is up.
        ASSERT_TRUE(waitFor([&] {
            kill(deck.pid(), SIGUSR1);
            return waitFor([&] { return std::filesystem::exists(state); }, 200ms);
        }, 20s)) << fileText(dir_.path("first.err"));
        int status = -1;
        const auto took = endBySigterm(deck, &status);
        ASSERT_TRUE(took) << "SIGTERM did not end the deck";
        EXPECT_EQ(status, 0);
        first = fileText(state);
        EXPECT_EQ(field(first, "tape"), "\"tone.wav\"") << first;
        EXPECT_NE(first.find("\"x\": 10"), std::string::npos) << first;
        EXPECT_NE(first.find("\"y\": 20"), std::string::npos) << first;
    }
    // With the state alone the deck comes back as it was: asked to save, it
    // writes the same (a new file each time: the old one is replaced whole).
    std::filesystem::remove(state + ".damaged");
    const auto written = [&] {
        struct stat st {};
        return stat(state.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t before = written();
    // Held by a second name, the old file's inode cannot be handed to the new one.
    std::filesystem::create_hard_link(state, state + ".held");
    ASSERT_TRUE(ns_.ok()) << ns_.error();
    ChildProcess deck(inside(ns_, {kDeck, "--state=" + state}), {}, dir_.path("second.err"));
    ASSERT_TRUE(windowUp(deck.pid())) << fileText(dir_.path("second.err"));
    // Neither the state nor the signals open a socket.
    EXPECT_TRUE(sockets(deck.pid()).empty()) << ::testing::PrintToString(sockets(deck.pid()));
    ASSERT_TRUE(waitFor([&] {
        kill(deck.pid(), SIGUSR1);
        return waitFor([&] { return written() != before; }, 200ms);
    }, 20s)) << fileText(dir_.path("second.err"));
    EXPECT_EQ(fileText(state), first);
    int status = -1;
    ASSERT_TRUE(endBySigterm(deck, &status));
    EXPECT_EQ(fileText(state), first);
    EXPECT_EQ(toolkitComplaints(fileText(dir_.path("second.err"))), "");
}

// A deck under a session manager: it announces itself, reaches its sound
// server only once opened, under the client id it is given, reports changes,
// saves when asked and ends at once on SIGTERM.
TEST_F(Session, ASessionManagerOpensSavesAndEndsTheDeck) {
    ASSERT_TRUE(ns_.ok()) << ns_.error();
    ASSERT_TRUE(useTestJackServer()) << "no test JACK server (scripts/env.sh start_jack_server)";
    NsmStandIn nsm(ns_, dir_.path("session"));
    ASSERT_TRUE(nsm.ok());
    client_ = std::make_unique<OscTestClient>(ns_);
    const std::string id = "Spool Wave.nDECK";
    const auto inJack = [] { return commandOutput("jack_lsp 2>/dev/null"); };
    constexpr int kPort = 17011;
    ChildProcess deck(inside(ns_, {kDeck, "--audio=jack", "--osc=" + std::to_string(kPort)}), {{"NSM_URL", nsm.url()}},
                      dir_.path("deck.err"));
    nsm.expect(deck.pid(), id, true);

    ASSERT_TRUE(nsm.waitFor(id, [](const auto& c) { return c.pid != 0; }, 20s)) << fileText(dir_.path("deck.err"));
    const NsmStandIn::Client announced = nsm.client(id);
    EXPECT_EQ(announced.application, "Spool Wave");
    EXPECT_EQ(announced.capabilities, ":dirty:");
    EXPECT_EQ(announced.executable, kDeck);
    EXPECT_EQ(announced.apiMajor, 1);
    EXPECT_EQ(announced.pid, deck.pid());
    EXPECT_EQ(inJack().find("Spool Wave"), std::string::npos) << "a JACK client before the open:\n" << inJack();

    nsm.open(id);
    ASSERT_TRUE(nsm.waitFor(id, [](const auto& c) { return !c.openAnswer.empty(); }, 20s));
    EXPECT_EQ(nsm.client(id).openAnswer.rfind("/reply ", 0), 0u) << nsm.client(id).openAnswer;
    EXPECT_TRUE(waitFor([&] { return inJack().find(id + ":left") != std::string::npos; }, 10s)) << inJack();
    // Beside the session manager's and the test's own: the deck's socket for
    // the session manager, and OSC control's on 127.0.0.1 (0100007F) only.
    ASSERT_NE(stateOf(*client_, kPort), "");
    std::vector<std::string> deckSockets;
    for (const std::string& line : sockets(deck.pid())) {
        const std::string local = localAddress(line);
        if (!local.ends_with(hexPort(nsm.port())) && !local.ends_with(hexPort(client_->port())))
            deckSockets.push_back(local);
    }
    std::sort(deckSockets.begin(), deckSockets.end());
    ASSERT_EQ(deckSockets.size(), 2u) << ::testing::PrintToString(deckSockets);
    EXPECT_TRUE(deckSockets[0].starts_with("00000000:")) << deckSockets[0];
    EXPECT_EQ(deckSockets[1], "0100007F" + hexPort(kPort));

    tell(*client_, kPort, "/deck/level", oscMessage("i", 50));
    EXPECT_TRUE(nsm.waitFor(id, [](const auto& c) { return c.dirty == true; }, 5s)) << "no is_dirty";
    const auto took = nsm.save(id, 5s);
    ASSERT_TRUE(took) << "no answer to the save";
    std::printf("save answered in %.1f ms\n", took->count() / 1000.0);
    EXPECT_LT(*took, 1s);
    EXPECT_EQ(nsm.client(id).saveAnswers.back().rfind("/reply ", 0), 0u) << nsm.client(id).saveAnswers.back();
    EXPECT_TRUE(nsm.waitFor(id, [](const auto& c) { return c.dirty == false; }, 5s)) << "no is_clean";
    const std::string saved = fileText(nsm.clientPath(id) + "/state.json");
    EXPECT_EQ(field(saved, "level"), "50.0") << saved;
    EXPECT_EQ(field(saved, "audio"), "\"jack\"") << saved;

    int status = -1;
    const auto ended = endBySigterm(deck, &status);
    ASSERT_TRUE(ended) << "SIGTERM did not end the deck";
    std::printf("SIGTERM ended the deck in %lld ms\n", static_cast<long long>(ended->count()));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(toolkitComplaints(fileText(dir_.path("deck.err"))), "");
}

// Four decks of a set, saved and started again in another order, each with
// the client id it had: every value comes back, the master and the sync
// decks are linked again, and the sync decks start on the master's loop
// start, as heard on the sound server.
TEST_F(Session, AFourDeckSetComesBackLinked) {
    ASSERT_TRUE(ns_.ok()) << ns_.error();
    NsmStandIn nsm(ns_, dir_.path("session"));
    ASSERT_TRUE(nsm.ok());
    constexpr double kLoopSeconds = 0.6;
    struct Deck {
        std::string id;
        int port;
        double frequency;
        int side;
        std::function<void(Deck&)> setUp;
        std::string tape{};
        std::unique_ptr<OscTestClient> osc{};
        std::unique_ptr<ChildProcess> process{};
    };
    Deck decks[] = {
        {"Spool Wave.nMAST", 17021, 1000, 0,
         [](Deck& d) {
             tell(*d.osc, d.port, "/deck/level", oscMessage("i", 90));
             tell(*d.osc, d.port, "/deck/pan", oscMessage("i", -20));
             press(*d.osc, d.port, "v");
         }},
        {"Spool Wave.nSYNA", 17022, 2500, 1,
         [](Deck& d) {
             press(*d.osc, d.port, "7");
             press(*d.osc, d.port, "c");
         }},
        {"Spool Wave.nSYNB", 17023, 4000, 1,
         [](Deck& d) {
             press(*d.osc, d.port, "n");
             tell(*d.osc, d.port, "/deck/pan", oscMessage("i", 30));
             press(*d.osc, d.port, "e");
             press(*d.osc, d.port, "c");
         }},
        {"Spool Wave.nPLAY", 17024, 600, 0,
         [](Deck& d) {
             press(*d.osc, d.port, "r");
             press(*d.osc, d.port, "3");
             press(*d.osc, d.port, "m");
         }},
    };
    const auto stateOf = [](Deck& d) { return ::stateOf(*d.osc, d.port); };
    const auto start = [&](Deck& d, std::vector<std::string> extra) {
        std::vector<std::string> argv = {kDeck, "--osc=" + std::to_string(d.port)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        d.process = std::make_unique<ChildProcess>(inside(ns_, argv),
                                                   EnvChanges{{"NSM_URL", nsm.url()}, {"JACK_DEFAULT_SERVER", std::nullopt}},
                                                   dir_.path(d.id + ".err"));
        nsm.expect(d.process->pid(), d.id);
    };
    const auto opened = [&](Deck& d) {
        return nsm.waitFor(d.id, [](const auto& c) { return c.openAnswer.rfind("/reply ", 0) == 0; }, 20s);
    };
    const auto stopAll = [&] {
        for (Deck& d : decks) {
            int status = -1;
            const auto ended = endBySigterm(*d.process, &status);
            EXPECT_TRUE(ended && status == 0) << d.id << " did not end by itself with status 0";
        }
    };
    const auto saveAll = [&](std::vector<std::string>* files) {
        for (Deck& d : decks) {
            const auto took = nsm.save(d.id, 5s);
            ASSERT_TRUE(took) << d.id << " did not answer the save";
            std::printf("%s saved in %.1f ms\n", d.id.c_str(), took->count() / 1000.0);
            files->push_back(fileText(nsm.clientPath(d.id) + "/state.json"));
        }
    };

    int x = 0;
    for (Deck& d : decks) {
        d.tape = dir_.path(d.id.substr(d.id.size() - 4) + ".wav");
        ASSERT_TRUE(writeFrames(d.tape, burstTape(kLoopSeconds, d.frequency, d.side), 2, kRate));
        d.osc = std::make_unique<OscTestClient>(ns_);
        start(d, {"--position=" + std::to_string(x) + ",40"});
        x += 320;
    }
    for (Deck& d : decks) {
        ASSERT_TRUE(opened(d)) << d.id << " was not opened\n" << fileText(dir_.path(d.id + ".err"));
        ASSERT_NE(stateOf(d), "");
        tell(*d.osc, d.port, "/deck/load", oscMessage("s", d.tape.c_str()));
        d.setUp(d);
        ASSERT_NE(stateOf(d), "");
    }
    for (Deck* d : {&decks[1], &decks[2]})
        ASSERT_EQ(field(stateOf(*d), "armed"), "true") << d->id << "\n" << fileText(dir_.path(d->id + ".err"));
    for (Deck& d : decks)
        EXPECT_TRUE(nsm.waitFor(d.id, [](const auto& c) { return c.dirty == true; }, 5s)) << d.id << ": no is_dirty";
    std::vector<std::string> savedFirst;
    saveAll(&savedFirst);
    std::vector<std::string> before;
    for (Deck& d : decks)
        before.push_back(stateOf(d));
    // The tapes are reached from the session, by links named after them.
    for (Deck& d : decks)
        EXPECT_TRUE(std::filesystem::is_symlink(nsm.clientPath(d.id) + "/" + std::filesystem::path(d.tape).filename().string()))
            << d.id;
    stopAll();

    // The sync decks and the plain one come back first; the master last.
    for (Deck* d : {&decks[1], &decks[2], &decks[3]}) {
        start(*d, {});
        ASSERT_TRUE(opened(*d)) << d->id << "\n" << fileText(dir_.path(d->id + ".err"));
    }
    EXPECT_EQ(field(stateOf(decks[1]), "armed"), "false") << "armed with no master up";
    start(decks[0], {});
    ASSERT_TRUE(opened(decks[0])) << fileText(dir_.path(decks[0].id + ".err"));
    for (Deck* d : {&decks[1], &decks[2]})
        EXPECT_TRUE(waitFor([&] { return field(stateOf(*d), "armed") == "true"; }, 10s)) << d->id << " did not arm";
    // Each tape is now reached through its link in the session.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(withTapeResolved(stateOf(decks[i])), before[i]) << decks[i].id;
    std::vector<std::string> savedAgain;
    saveAll(&savedAgain);
    EXPECT_EQ(savedAgain, savedFirst);

    MonitorRecording recording;
    ASSERT_TRUE(recording.ok());
    press(*decks[0].osc, decks[0].port, "space");
    // The master's first pass, and the next, on which the sync decks begin.
    ASSERT_TRUE(waitFor([&] { return recording.frames() >= static_cast<std::size_t>(2.7 * kLoopSeconds * kRate); }, 20s));
    const std::vector<std::int16_t> heard = recording.stop();
    stopAll();

    const std::vector<double> loopStarts = toneOnsets(heard, 0, decks[0].frequency, 0.9 * 0.5);
    ASSERT_GE(loopStarts.size(), 2u) << "the master was not heard";
    for (Deck* d : {&decks[1], &decks[2]}) {
        const double level = d == &decks[1] ? 0.7 : 1.0;
        const std::vector<double> starts = toneOnsets(heard, 1, d->frequency, level * 0.5);
        ASSERT_FALSE(starts.empty()) << d->id << " was not heard";
        double nearest = 1e9;
        for (double loopStart : loopStarts)
            if (std::abs(starts[0] - loopStart) < std::abs(nearest))
                nearest = starts[0] - loopStart;
        EXPECT_LE(std::abs(ms(nearest)), kNearMs) << d->id << " began " << ms(nearest) << " ms from the master's loop start";
    }
}

}  // namespace
