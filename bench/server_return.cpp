// How soon a deck plays again once its sound server is back. A real deck
// (the test driver) plays a tone; its server is killed, the deck says so, and
// the server is started again at the same address. Each figure runs from the
// moment the server answers again to the moment the deck's status bar no
// longer says it is lost (it plays again from then on, a buffer later); its
// sink (or, on jackd, a capture client patched to the deck) must then hear
// the tone. The deck looks for its server every 500 ms, so up to about half
// a second of each figure is waiting for the next look. (A sink's monitor
// cannot time it: a freshly started server's first fragments come late.)
//
// Servers: a private PulseAudio, a private jackd (dummy driver, 512 frames),
// and a private PipeWire (quantum 1024) through pipewire-pulse and pw-jack.
//
// Usage: server_return [returns per server] (default 5); needs a display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "child_process.h"
#include "deck_driver_process.h"
#include "jack_recording.h"
#include "monitor_recording.h"
#include "private_pipewire.h"
#include "tape_files.h"
#include "wait.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A server the bench can kill and start again at the same address.
struct Server {
    std::function<bool()> start;  // true once it answers
    std::function<void()> kill;
    EnvChanges deckEnv;
    std::vector<std::string> deckArgs;
    std::vector<std::string> wrapper;
    bool jackEar = false;
};

// Whether the tone is heard within the timeout, from a fresh recording.
bool heardWithin(bool jackEar, std::chrono::milliseconds timeout) {
    std::unique_ptr<HeardRecording> recording;
    const auto fresh = [&] {
        if (jackEar) {
            auto jack = std::make_unique<JackRecording>(5.0);
            jack->connectDecks();
            recording = std::move(jack);
        } else {
            recording = std::make_unique<MonitorRecording>();
        }
    };
    fresh();
    return waitFor(
        [&] {
            if (!recording->ok() || recording->frames() < 441) {
                if (!recording->ok())
                    fresh();
                return false;
            }
            const std::vector<std::int16_t> heard = recording->stop();
            fresh();
            return rms(heard, heard.size() / 2 - 441, 441) > 0.05;
        },
        timeout, [] { std::this_thread::sleep_for(5ms); });
}

void measure(const char* name, Server& server, const std::string& tape, int returns) {
    if (!server.start()) {
        std::printf("%-16s the server did not start\n", name);
        return;
    }
    DeckDriverProcess deck({.env = server.deckEnv, .args = server.deckArgs, .wrapper = server.wrapper});
    if (!deck.ready() || !deck.command("load " + tape) || !deck.command("play") ||
        !heardWithin(server.jackEar, 10s)) {
        std::printf("%-16s the deck was not heard\n", name);
        return;
    }
    std::vector<double> ms;
    for (int i = 0; i < returns; ++i) {
        server.kill();
        if (!waitFor([&] { return deck.state()["name"] == "Sound_server_lost"; }, 10s)) {
            std::printf("%-16s the loss went unnoticed\n", name);
            return;
        }
        if (!server.start()) {
            std::printf("%-16s the server did not start again\n", name);
            return;
        }
        const Clock::time_point back = Clock::now();
        if (!waitFor([&] { return deck.state()["notice"] == "0"; }, 10s)) {
            std::printf("%-16s did not come back within 10 s\n", name);
            return;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - back).count());
        if (!heardWithin(server.jackEar, 10s)) {
            std::printf("%-16s back, but not heard\n", name);
            return;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-16s n %2zu  median %4.0f ms  max %4.0f ms\n", name, ms.size(), ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int returns = argc > 1 ? std::atoi(argv[1]) : 5;
    TempDir dir;
    const std::string tape = dir.path("tone.wav");
    if (!writeTone(tape, ToneSpec{.seconds = 1.0}))
        return 1;
    std::printf("server answers again -> deck plays again (and is heard), %d returns each\n", returns);

    {
        const std::string socket = dir.path("native");
        std::optional<ChildProcess> pulse;
        Server server;
        server.start = [&] {
            std::filesystem::remove(socket);
            pulse.emplace(std::vector<std::string>{"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
                                                   "--disable-shm=yes", "--use-pid-file=no",
                                                   "--load=module-native-protocol-unix socket=" + socket,
                                                   "--load=module-null-sink sink_name=ci_null rate=44100 channels=2"},
                          EnvChanges{{"XDG_RUNTIME_DIR", dir.root()}, {"HOME", dir.root()}},
                          dir.path("pulse.log"));
            setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
            return waitFor([&] { return !commandOutput("pactl info 2>/dev/null").empty(); }, 10s,
                           [] { std::this_thread::sleep_for(20ms); }) &&
                   commandOutput("pactl set-default-sink ci_null 2>&1").empty();
        };
        server.kill = [&] { pulse->stop(0ms); };
        server.deckEnv = {{"PULSE_SERVER", "unix:" + socket}};
        server.deckArgs = {"--audio=pulse"};
        measure("PulseAudio", server, tape, returns);
    }
    {
        const std::string name = "spoolwave-return-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        std::optional<ChildProcess> jack;
        Server server;
        server.start = [&] {
            jack.emplace(std::vector<std::string>{"jackd", "-n", name, "-d", "dummy", "-r", "44100", "-p", "512"},
                         EnvChanges{}, dir.path("jackd.log"));
            return waitFor([] { return !commandOutput("jack_lsp 2>/dev/null").empty(); }, 10s,
                           [] { std::this_thread::sleep_for(20ms); });
        };
        server.kill = [&] { jack->stop(0ms); };
        server.deckEnv = {{"JACK_DEFAULT_SERVER", name}};
        server.deckArgs = {"--audio=jack"};
        server.jackEar = true;
        measure("jackd", server, tape, returns);
        jack.reset();
        // A killed server leaves its clients' semaphores behind.
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
            if (entry.path().filename().string().find("_" + name + "_") != std::string::npos)
                std::filesystem::remove(entry.path());
    }
    for (const bool viaJack : {false, true}) {
        PrivatePipeWire pipewire;
        setenv("PULSE_SERVER", pipewire.pulseEnv().at("PULSE_SERVER")->c_str(), 1);
        Server server;
        bool first = true;
        server.start = [&] {
            if (!first)
                pipewire.start();
            first = false;
            return pipewire.ready();
        };
        server.kill = [&] { pipewire.kill(); };
        server.deckEnv = viaJack ? pipewire.jackEnv() : pipewire.pulseEnv();
        server.deckArgs = {viaJack ? "--audio=jack" : "--audio=pulse"};
        if (viaJack)
            server.wrapper = {"/usr/bin/pw-jack"};
        measure(viaJack ? "pw-jack" : "pipewire-pulse", server, tape, returns);
    }
    return 0;
}
