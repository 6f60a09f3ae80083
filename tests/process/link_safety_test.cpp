// The link against peers that misbehave, decks that die, and other users.
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "link_fixture.h"

using namespace std::chrono_literals;

namespace {

int connectRaw(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

// The toolkit's handshake: code 10 and the topic as a length-prefixed name.
const std::string kHandshake = bytes({10, 9, 0, 0, 0}) + "TAPE SYNC";

}  // namespace

TEST_F(LinkTest, RawPeersCannotFreezeOrBloatTheMaster) {
    DeckDriverProcess master, armed;
    start(master);
    start(armed);
    makeMaster(master);
    arm(armed);
    const long residentBefore = residentKilobytes(master.pid());

    struct Case {
        const char* name;
        std::string payload;
        bool closeAfter;
    };
    const Case cases[] = {
        {"garbage", "\x01\x02\x03 not a deck \xff\xff", false},
        {"huge topic, kept open", bytes({10, 0xff, 0xff, 0xff, 0x7f}) + "abc", false},
        {"huge topic, then gone", bytes({10, 0x00, 0x00, 0x00, 0x40}) + "abc", true},
        {"huge advise item", kHandshake + bytes({4, 0xff, 0xff, 0xff, 0xff}) + "smth", false},
        {"execute after handshake", kHandshake + bytes({1, 1, 4, 0, 0, 0}) + "boom", false},
        {"silent peer", "", false},
    };
    std::vector<int> open;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = connectRaw(servicePath());
        ASSERT_GE(fd, 0);
        if (!c.payload.empty()) {
            ASSERT_EQ(send(fd, c.payload.data(), c.payload.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(c.payload.size()));
        }
        if (c.closeAfter)
            close(fd);
        else
            open.push_back(fd);
        // The master keeps running its loop: it answers at once.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(master.state(2s)["server"], "1");
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    }
    // Only the real deck keeps its link; a peer that broke the protocol after
    // its handshake is dropped as soon as the toolkit sees it gone.
    EXPECT_TRUE(waitFor([&] { return master.state()["links"] == "1"; }, 5s));
    EXPECT_LT(residentKilobytes(master.pid()) - residentBefore, 20 * 1024);

    const std::size_t from = armed.lineCount();
    ASSERT_TRUE(master.command("slider 99"));
    EXPECT_TRUE(armed.waitForLine("signal-in", 5s, from));
    for (int fd : open)
        close(fd);
}

// Peers that connect and never finish their handshake must not fill the gate:
// each is dropped after a short deadline, and newcomers take the place of the
// oldest while they wait.
TEST_F(LinkTest, IdlePeersCannotLockSyncDecksOut) {
    DeckDriverProcess master, deck;
    start(master);
    start(deck);
    makeMaster(master);

    const std::string partial[] = {bytes({10}), bytes({10, 9, 0}), kHandshake.substr(0, 9)};
    std::vector<int> idle;
    for (int i = 0; i < 72; ++i) {
        const int fd = connectRaw(servicePath());
        ASSERT_GE(fd, 0);
        if (i % 8 == 0) {
            const std::string& half = partial[(i / 8) % 3];
            ASSERT_EQ(send(fd, half.data(), half.size(), MSG_NOSIGNAL), static_cast<ssize_t>(half.size()));
        }
        idle.push_back(fd);
    }

    // Sync fails silently while no link can be made, so the performer may press it again.
    EXPECT_TRUE(waitFor([&] {
        if (deck.state()["sync_button"] != "...")
            deck.command("sync");
        return deck.state()["sync_button"] == "...";
    }, 5s)) << "Sync never armed while idle peers were held open";

    // The master has closed every idle peer, while they still hold their end open.
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(idle.begin(), idle.end(), [](int fd) {
            char byte;
            return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
        });
    }, 10s)) << "idle peers are kept for good";
    for (int fd : idle)
        close(fd);

    const std::size_t from = deck.lineCount();
    ASSERT_TRUE(master.command("slider 99"));
    EXPECT_TRUE(deck.waitForLine("signal-in", 5s, from));
}

TEST_F(LinkTest, AMasterHoldsAtMost64Links) {
    DeckDriverProcess master;
    start(master);
    makeMaster(master);
    std::vector<int> peers;
    for (int i = 0; i < 66; ++i) {
        const int fd = connectRaw(servicePath());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, kHandshake.data(), kHandshake.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(kHandshake.size()));
        peers.push_back(fd);
        ASSERT_TRUE(waitFor([&] { return master.state()["links"] == std::to_string(std::min(i + 1, 64)); }, 5s));
    }
    // The first 64 stay linked past the handshake deadline; the two beyond the cap were closed.
    EXPECT_FALSE(waitFor([&] { return master.state()["links"] != "64"; }, 2s));
    for (int i = 0; i < 66; ++i) {
        SCOPED_TRACE(i);
        const bool closed = waitFor([fd = peers[i]] {
            char buffer[256];
            return recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) == 0;
        }, i < 64 ? 0ms : 5s);
        EXPECT_EQ(closed, i >= 64);
    }
    for (int fd : peers)
        close(fd);
}

// A master that goes away, killed outright or closed, lets its armed deck go
// (Sync again) within a heartbeat or two, and the next master, started over
// the killed one's stale socket file, links at once.
TEST_F(LinkTest, AVanishedMasterLetsItsArmedDeckGoAndTheNextMasterTakesOver) {
    DeckDriverProcess armed;
    start(armed);
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "closed");
        {
            DeckDriverProcess master;
            start(master);
            makeMaster(master);
            arm(armed);
            if (killed) {
                master.killHard();
            } else {
                master.send("quit");
                ASSERT_TRUE(master.waitForExit(10s));
            }
        }
        const auto gone = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitFor([&] { return armed.state()["sync_button"] == "Sync"; }, 5s)) << "still armed";
        std::printf("the armed deck let go %lld ms after its master %s\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - gone).count()),
                    killed ? "was killed" : "closed");
        EXPECT_EQ(armed.state()["client"], "0");
    }

    DeckDriverProcess next;
    start(next);
    makeMaster(next);
    arm(armed);
    const std::size_t from = armed.lineCount();
    ASSERT_TRUE(next.command("slider 99"));
    EXPECT_TRUE(armed.waitForLine("signal-in", 5s, from));
}

TEST_F(LinkTest, KillingASyncDeckDropsOnlyItsLink) {
    DeckDriverProcess master, survivor;
    start(master);
    start(survivor);
    makeMaster(master);
    {
        DeckDriverProcess doomed;
        start(doomed);
        arm(doomed);
        arm(survivor);
        EXPECT_EQ(master.state()["links"], "2");
        doomed.killHard();
    }
    EXPECT_TRUE(waitFor([&] { return master.state()["links"] == "1"; }, 5s));
    const std::size_t from = survivor.lineCount();
    ASSERT_TRUE(master.command("slider 99"));
    EXPECT_TRUE(survivor.waitForLine("signal-in", 5s, from));
}

TEST_F(LinkTest, NoDeckListensOnTcp) {
    DeckDriverProcess master, armed;
    start(master);
    start(armed);
    makeMaster(master);
    arm(armed);
    for (pid_t pid : {master.pid(), armed.pid()}) {
        const std::string command = "ss -Hltnp | grep -q 'pid=" + std::to_string(pid) + ",'";
        EXPECT_NE(std::system(command.c_str()), 0) << "deck " << pid << " listens on TCP";
    }
}

TEST_F(LinkTest, AnotherUserIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    DeckDriverProcess master;
    start(master);
    makeMaster(master);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const int fd = connectRaw(servicePath());
        _exit(fd < 0 && errno == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user reached the link";
}
