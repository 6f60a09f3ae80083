// A sound server that dies (or, for JACK, shuts down) while a tape plays: the
// layer falls quiet and the tape stands still, its threads do not spin while
// the server is away, and once the server runs again the tape plays on from
// where it stood. Each case runs a private server of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bass_api.h"
#include "engine.h"
#include "sound_server.h"
#include "tape_files.h"
#include "wait.h"

using namespace std::chrono_literals;
using spoolwave::audio::OutputKind;

namespace {

// A server process of the test's own, started and ended by its PID.
class PrivateServer {
public:
    // `env` is set in the server's environment only.
    PrivateServer(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
        pid_ = fork();
        if (pid_ == 0) {
            const int nowhere = open("/dev/null", O_RDWR);
            dup2(nowhere, 1);
            dup2(nowhere, 2);
            for (const auto& [name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~PrivateServer() { end(SIGKILL); }

    bool running() const { return pid_ > 0; }
    void end(int signal) {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Loss {
    OutputKind kind;
    int signal;
    const char* name;
};

class ServerLoss : public testing::TestWithParam<Loss> {
protected:
    void TearDown() override {
        spoolwave::audio::setEngine(nullptr);
        spoolwave::audio::chooseOutput(OutputKind::Auto);
        // A killed JACK server leaves its clients' semaphores behind.
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
            if (entry.path().filename().string().find("_" + jackName() + "_") != std::string::npos)
                std::filesystem::remove(entry.path());
    }

    static std::string jackName() { return "spoolwave-loss-" + std::to_string(getpid()); }

    // Starts the case's server (again, after a loss: at the same name or
    // socket) and makes it the one the layer connects to.
    std::unique_ptr<PrivateServer> startServer() {
        const std::string dir = std::filesystem::path(dir_.path("server")).parent_path().string();
        std::unique_ptr<PrivateServer> server;
        if (GetParam().kind == OutputKind::Jack) {
            const std::string name = jackName();
            server = std::make_unique<PrivateServer>(
                std::vector<std::string>{"jackd", "-n", name, "-d", "dummy", "-r", "44100", "-p", "128"},
                std::vector<std::pair<std::string, std::string>>{});
            setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        } else {
            const std::string socket = dir + "/native";
            std::filesystem::remove(socket);
            server = std::make_unique<PrivateServer>(
                // Off the session bus, where each server takes one name and a second would end.
                std::vector<std::string>{"env", "-u", "DBUS_SESSION_BUS_ADDRESS", "pulseaudio", "--daemonize=no", "-n",
                                         "--exit-idle-time=-1",
                                         "--disable-shm=yes", "--use-pid-file=no",
                                         "--load=module-native-protocol-unix socket=" + socket,
                                         "--load=module-null-sink sink_name=loss_null rate=44100 channels=2"},
                std::vector<std::pair<std::string, std::string>>{{"XDG_RUNTIME_DIR", dir}});
            setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        }
        spoolwave::audio::chooseOutput(GetParam().kind);
        return server;
    }

    TempDir dir_;
};

TEST_P(ServerLoss, TheTapeStandsStillAndPlaysOnOnceTheServerIsBack) {
    using spoolwave::audio::SoundServer;
    using spoolwave::audio::soundServer;
    std::unique_ptr<PrivateServer> server = startServer();
    ASSERT_TRUE(server->running());
    ASSERT_TRUE(waitFor([] { return BASS_Init(-1, 44100, 0, nullptr, nullptr) != 0; }, 10s,
                        [] { std::this_thread::sleep_for(50ms); }));

    const std::string tone = dir_.path("tone.wav");
    ASSERT_TRUE(writeTone(tone, {.seconds = 1.0}));
    const HSAMPLE sample = BASS_SampleLoad(0, tone.c_str(), 0, 0, 1, BASS_SAMPLE_LOOP);
    const HCHANNEL channel = BASS_SampleGetChannel(sample, 0);
    ASSERT_TRUE(BASS_ChannelPlay(channel, 0));
    ASSERT_TRUE(waitFor([&] { return BASS_ChannelGetPosition(channel, BASS_POS_BYTE) > 8820; }, 5s));

    server->end(GetParam().signal);
    ASSERT_TRUE(waitFor([] { return soundServer() == SoundServer::Lost; }, 5s)) << "the loss went unnoticed";
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_PLAYING) << "it plays on once the server is back";
    const QWORD stood = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    EXPECT_NE(BASS_SampleLoad(0, tone.c_str(), 0, 0, 1, 0), 0u) << "a tape loads meanwhile";

    // Long enough for a look for the server, which is not back.
    const double before = cpuSeconds();
    std::this_thread::sleep_for(600ms);
    EXPECT_LT(cpuSeconds() - before, 0.1) << "a thread spins on the lost server";
    EXPECT_EQ(BASS_ChannelGetPosition(channel, BASS_POS_BYTE), stood) << "the tape moved on unheard";
    EXPECT_EQ(soundServer(), SoundServer::Lost);

    const auto restarted = std::chrono::steady_clock::now();
    server = startServer();
    ASSERT_TRUE(waitFor([] { return soundServer() == SoundServer::Up; }, 15s)) << "the layer did not come back";
    const auto back = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitFor([&] { return BASS_ChannelGetPosition(channel, BASS_POS_BYTE) > stood + 8820; }, 5s))
        << "the tape does not play on";
    std::printf("%s: the layer plays again %lld ms after the server was started again\n", GetParam().name,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(back - restarted).count()));
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerLoss,
                         testing::Values(Loss{OutputKind::Pulse, SIGKILL, "PulseKilled"},
                                         Loss{OutputKind::Jack, SIGKILL, "JackKilled"},
                                         Loss{OutputKind::Jack, SIGTERM, "JackShutDown"}),
                         [](const testing::TestParamInfo<Loss>& loss) { return std::string(loss.param.name); });

} // namespace
