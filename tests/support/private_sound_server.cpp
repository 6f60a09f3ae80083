/*
 * Runs a pulseaudio daemon with its files in a temporary directory and waits until it accepts a
 * playback stream. The constructor only launches it; ready() does the waiting and then sets
 * PULSE_SERVER for the process. usePrivateSoundServer() wraps both in one shared instance.
 */
#include "private_sound_server.h"

#include <pulse/simple.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "wait.h"

namespace {

// Whether a playback stream can be opened on the server at `address`.
bool answers(const std::string& address) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
    pa_simple* probe =
        pa_simple_new(address.c_str(), "spoolwave-test-probe", PA_STREAM_PLAYBACK, nullptr, "probe", &spec, nullptr, nullptr, nullptr);
    if (probe == nullptr)
        return false;
    pa_simple_free(probe);
    return true;
}

} // namespace

// If the directory cannot be made, daemon_ stays empty and ready() returns false without waiting.
// A socket given by the caller lies outside dir_, which still holds the log.
PrivateSoundServer::PrivateSoundServer(const std::string& socket) {
    char pattern[] = "/tmp/spoolwave-pulse.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return;
    dir_ = pattern;
    chmod(dir_.c_str(), 0700);
    const std::string path = socket.empty() ? dir_ + "/native" : socket;
    address_ = "unix:" + path;
    // With -n the default startup script is skipped, so just the two modules named here are
    // loaded. The idle time of -1 keeps the daemon running while no client is connected.
    daemon_.emplace(std::vector<std::string>{"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                             "--disable-shm=yes", "--use-pid-file=no", "--log-target=stderr",
                                             "--load=module-native-protocol-unix socket=" + path,
                                             "--load=module-null-sink sink_name=ci_null norewinds=1 rate=44100 channels=2"},
                    EnvChanges{{"XDG_RUNTIME_DIR", dir_}, {"HOME", dir_}, {"PULSE_SERVER", std::nullopt},
                               // on the session bus, a second server would find its name taken and end
                               {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}}, dir_ + "/pulse.log");
}

PrivateSoundServer::~PrivateSoundServer() {
    // The daemon goes first, as its log and perhaps its socket lie in the directory removed next.
    daemon_.reset();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

bool PrivateSoundServer::ready() {
    if (!daemon_ || !waitFor([&] { return answers(address_); }, std::chrono::seconds(10)))
        return false;
    return setenv("PULSE_SERVER", address_.c_str(), 1) == 0;
}

// Starts the server on the first call only. Later calls return that first result, so a failed
// start is not tried again.
bool usePrivateSoundServer() {
    static std::unique_ptr<PrivateSoundServer> server;
    static bool ok = false;
    if (server == nullptr) {
        server = std::make_unique<PrivateSoundServer>();
        ok = server->ready();
    }
    return ok;
}
