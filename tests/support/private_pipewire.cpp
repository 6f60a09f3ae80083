#include "private_pipewire.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "wait.h"

PrivatePipeWire::PrivatePipeWire(int quantum) : quantum_(quantum) {
    char pattern[] = "/tmp/spoolwave-pipewire.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return;
    dir_ = pattern;
    chmod(dir_.c_str(), 0700);
    bus_.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--address=unix:path=" + dir_ + "/bus",
                                          "--nofork", "--nopidfile"},
                 EnvChanges{}, dir_ + "/bus.log");
    // The session manager needs the bus from its start.
    waitFor([&] { return std::filesystem::exists(dir_ + "/bus"); }, std::chrono::seconds(10),
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    start();
}

PrivatePipeWire::~PrivatePipeWire() {
    kill();
    bus_.reset();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

EnvChanges PrivatePipeWire::serverEnv() const {
    return {{"XDG_RUNTIME_DIR", dir_},
            {"HOME", dir_},
            {"PIPEWIRE_RUNTIME_DIR", dir_},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_ + "/bus"},
            {"PULSE_SERVER", "unix:" + dir_ + "/pulse/native"},
            {"DISPLAY", std::nullopt}};
}

// The session manager gives up at once on a pipewire that does not answer
// yet: it starts once pipewire's socket is there.
void PrivatePipeWire::start() {
    if (dir_.empty())
        return;
    pipewire_.emplace(std::vector<std::string>{"pipewire"}, serverEnv(), dir_ + "/pipewire.log");
    waitFor([&] { return std::filesystem::exists(dir_ + "/pipewire-0"); }, std::chrono::seconds(10),
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    wireplumber_.emplace(std::vector<std::string>{"wireplumber"}, serverEnv(), dir_ + "/wireplumber.log");
    pulse_.emplace(std::vector<std::string>{"pipewire-pulse"}, serverEnv(), dir_ + "/pipewire-pulse.log");
}

void PrivatePipeWire::kill() {
    for (std::optional<ChildProcess>* process : {&pulse_, &wireplumber_, &pipewire_}) {
        if (*process)
            (*process)->stop(std::chrono::milliseconds(0));
        process->reset();
    }
    // Its socket outlives it, and would pass for the next one's.
    std::error_code ignored;
    std::filesystem::remove(dir_ + "/pipewire-0", ignored);
}

// The service answers before the graph can make a sink, and the session
// manager learns of the sink a moment after it is made: each is asked for
// until it is done.
bool PrivatePipeWire::ready() {
    if (!pipewire_)
        return false;
    const EnvChanges env = serverEnv();
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    const bool sink = waitFor(
        [&] {
            return !commandOutput("pactl load-module module-null-sink sink_name=ci_null rate=44100 channels=2 "
                                  "2>/dev/null",
                                  env)
                        .empty();
        },
        std::chrono::seconds(10), pause);
    const bool isDefault = sink && waitFor(
        [&] {
            commandOutput("pactl set-default-sink ci_null 2>/dev/null", env);
            return commandOutput("pactl get-default-sink 2>/dev/null", env) == "ci_null\n";
        },
        std::chrono::seconds(10), pause);
    if (!isDefault)
        return false;
    // (The environment a command line is given holds for its first command only.)
    commandOutput("pw-metadata -n settings 0 clock.force-rate 44100", env);
    commandOutput("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(quantum_), env);
    return commandOutput("pw-metadata -n settings 0 2>/dev/null", env).find("'clock.force-quantum' value:'" +
                                                                              std::to_string(quantum_) + "'") !=
           std::string::npos;
}
