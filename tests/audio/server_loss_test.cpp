// A sound server that dies while a tape plays: the layer falls quiet, fails
// without effect from then on, and its threads do not spin.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "bass_api.h"
#include "tape_files.h"
#include "wait.h"

using namespace std::chrono_literals;

namespace {

// A private sound server of this test's own, started and killed by its PID.
class PrivateServer {
public:
    explicit PrivateServer(const std::string& dir) : socket_(dir + "/native") {
        pid_ = fork();
        if (pid_ == 0) {
            const int nowhere = open("/dev/null", O_RDWR);
            dup2(nowhere, 1);
            dup2(nowhere, 2);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            const std::string protocol = "module-native-protocol-unix socket=" + socket_;
            execlp("pulseaudio", "pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--disable-shm=yes",
                   "--use-pid-file=no", ("--load=" + protocol).c_str(),
                   "--load=module-null-sink sink_name=loss_null rate=44100 channels=2", nullptr);
            _exit(127);
        }
    }
    ~PrivateServer() { kill(); }

    const std::string& socket() const { return socket_; }
    bool running() const { return pid_ > 0; }
    void kill() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string socket_;
    pid_t pid_ = -1;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(ServerLoss, PlayingTapeFallsQuietAndNothingSpins) {
    TempDir dir;
    PrivateServer server(std::filesystem::path(dir.path("server")).parent_path().string());
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(server.socket()); }, 10s));
    setenv("PULSE_SERVER", ("unix:" + server.socket()).c_str(), 1);
    ASSERT_TRUE(waitFor([] { return BASS_Init(-1, 44100, 0, nullptr, nullptr) != 0; }, 10s,
                        [] { std::this_thread::sleep_for(50ms); }));

    const std::string tone = dir.path("tone.wav");
    ASSERT_TRUE(writeTone(tone, {.seconds = 1.0}));
    const HSAMPLE sample = BASS_SampleLoad(0, tone.c_str(), 0, 0, 1, BASS_SAMPLE_LOOP);
    const HCHANNEL channel = BASS_SampleGetChannel(sample, 0);
    ASSERT_TRUE(BASS_ChannelPlay(channel, 0));
    ASSERT_TRUE(waitFor([&] { return BASS_ChannelGetPosition(channel, BASS_POS_BYTE) > 8820; }, 5s));

    server.kill();
    EXPECT_TRUE(waitFor([&] { return BASS_ChannelIsActive(channel) == BASS_ACTIVE_STOPPED; }, 5s));
    EXPECT_FALSE(BASS_ChannelPlay(channel, 1));
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), BASS_FAILED_POSITION);
    EXPECT_EQ(BASS_SampleLoad(0, tone.c_str(), 0, 0, 1, 0), 0u);
    EXPECT_TRUE(BASS_SampleFree(sample)) << "the tape is let go at once: nothing reads it any more";

    const double before = cpuSeconds();
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(cpuSeconds() - before, 0.1) << "no thread spins on the lost server";
}

} // namespace
