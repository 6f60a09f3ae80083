// How soon a deck plays again once its sound server is back. A real deck
// (the test driver) plays a tone; its server is killed, the deck says so, and
// the server is started again at the same address. Two figures run from the
// moment the server answers again: to the moment the deck's status bar no
// longer says it is lost, and to the moment the tone is heard again. The
// tone is heard on a recording begun as soon as the server answers: its
// sink's monitor (pw-jack's deck is patched to that sink too), each frame
// timed by the earliest-arriving fragments, since a freshly started server
// hands over its first fragments late; on jackd a capture client, patched to
// the deck's ports as soon as they are back (polled every 2 ms, so the tone
// may be heard up to a few milliseconds late there), timed by the server's
// clock. The deck looks for its server every 500 ms, so up to about half a
// second of each figure is waiting for the next look.
//
// Servers: a private PulseAudio, a private jackd (dummy driver, 512 frames),
// and a private PipeWire (quantum 1024) through pipewire-pulse and pw-jack.
//
// Usage: server_return [returns per server] (default 5); needs a display.
#include <algorithm>
#include <atomic>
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

#include "bench_ears.h"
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
    // For a server that answers the bench before the deck: it answers the
    // deck too from then on.
    std::function<void()> expose;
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

// The first frame of the recording whose left side is loud; none when the
// recording begins loud (it began too late to see the tone come back).
std::optional<std::size_t> firstLoud(const std::vector<std::int16_t>& stereo) {
    for (std::size_t f = 0; f < stereo.size() / 2; ++f)
        if (std::abs(stereo[2 * f]) > 3276)
            return f > 0 ? std::optional<std::size_t>(f) : std::nullopt;
    return std::nullopt;
}

// From the server's return: the status bar says the deck plays, and the tone is heard.
struct Return {
    double statusMs = 0;
    std::optional<double> heardMs;
};

// A PulseAudio server's ear is made, and heard from, before the deck can
// reach the server: a fresh null sink runs its first two seconds in one
// block, and what it played then comes out of its monitor at once, untimed.
std::optional<Return> timeReturn(Server& server, DeckDriverProcess& deck) {
    if (!server.start())
        return std::nullopt;
    std::unique_ptr<Ear> ear;
    JackEar* jackEar = nullptr;
    if (server.expose) {
        ear = std::make_unique<MonitorEar>();
        if (!waitFor([&] { return ear->ok() && ear->frames() > 0; }, 10s))
            return std::nullopt;
        server.expose();
    }
    const std::int64_t backNs = spoolwave::monotonicNs();
    if (server.jackEar) {
        auto jack = std::make_unique<JackEar>();
        jackEar = jack.get();
        ear = std::move(jack);
    } else if (ear == nullptr) {
        ear = std::make_unique<MonitorEar>();
    }
    std::atomic<bool> patched{!server.jackEar};
    std::atomic<bool> stopPatching{false};
    std::thread patcher;
    if (jackEar != nullptr && ear->ok())
        patcher = std::thread([&] {
            while (!stopPatching && !jackEar->connectDecks())
                std::this_thread::sleep_for(2ms);
            patched = !stopPatching;
        });
    const bool back = waitFor([&] { return deck.state()["notice"] == "0"; }, 10s);
    Return figures;
    figures.statusMs = static_cast<double>(spoolwave::monotonicNs() - backNs) / 1e6;
    // Heard a buffer after the status says so: half a second more is recorded.
    const bool recorded = back && ear->ok() && waitFor([&] { return patched.load(); }, 5s) && [&] {
        const std::size_t mark = ear->frames();
        return waitFor([&] { return ear->frames() >= mark + kEarRate / 2; }, 5s);
    }();
    stopPatching = true;
    if (patcher.joinable())
        patcher.join();
    if (!back) {
        std::printf("did not come back within 10 s\n");
        return std::nullopt;
    }
    if (recorded) {
        const std::vector<std::int16_t> heard = ear->stop();
        if (const std::optional<std::size_t> first = firstLoud(heard))
            figures.heardMs = static_cast<double>(ear->heardNs(*first) - backNs) / 1e6;
    }
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* name, Server& server, const std::string& tape, int returns) {
    if (!server.start()) {
        std::printf("%-16s the server did not start\n", name);
        return;
    }
    if (server.expose)
        server.expose();
    DeckDriverProcess deck({.env = server.deckEnv, .args = server.deckArgs, .wrapper = server.wrapper});
    if (!deck.ready() || !deck.command("load " + tape) || !deck.command("play") ||
        !heardWithin(server.jackEar, 10s)) {
        std::printf("%-16s the deck was not heard\n", name);
        return;
    }
    std::vector<double> status;
    std::vector<double> heard;
    int unheard = 0;
    for (int i = 0; i < returns; ++i) {
        server.kill();
        if (!waitFor([&] { return deck.state()["name"] == "Sound_server_lost"; }, 10s)) {
            std::printf("%-16s the loss went unnoticed\n", name);
            return;
        }
        const std::optional<Return> figures = timeReturn(server, deck);
        if (!figures) {
            std::printf("%-16s did not come back\n", name);
            return;
        }
        status.push_back(figures->statusMs);
        if (figures->heardMs)
            heard.push_back(*figures->heardMs);
        else
            ++unheard;
    }
    std::printf("%-16s n %2zu  status says playing: median %4.0f ms max %4.0f ms", name, status.size(),
                median(status), *std::max_element(status.begin(), status.end()));
    if (!heard.empty())
        std::printf("  heard: median %4.0f ms max %4.0f ms", median(heard), *std::max_element(heard.begin(), heard.end()));
    if (unheard > 0)
        std::printf("  (%d returns not timed from the recording)", unheard);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int returns = argc > 1 ? std::atoi(argv[1]) : 5;
    TempDir dir;
    const std::string tape = dir.path("tone.wav");
    if (!writeTone(tape, ToneSpec{.seconds = 1.0}))
        return 1;
    std::printf("server answers again -> deck's status says it plays, and it is heard; %d returns each\n", returns);

    {
        // The server listens at a socket of the bench's first, which is
        // then renamed to the deck's.
        const std::string socket = dir.path("native");
        const std::string staging = dir.path("native.bench");
        std::optional<ChildProcess> pulse;
        Server server;
        server.start = [&] {
            std::filesystem::remove(socket);
            std::filesystem::remove(staging);
            pulse.emplace(std::vector<std::string>{"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
                                                   "--disable-shm=yes", "--use-pid-file=no",
                                                   "--load=module-native-protocol-unix socket=" + staging,
                                                   "--load=module-null-sink sink_name=ci_null rate=44100 channels=2"},
                          EnvChanges{{"XDG_RUNTIME_DIR", dir.root()}, {"HOME", dir.root()}, {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}},
                          dir.path("pulse.log"));
            setenv("PULSE_SERVER", ("unix:" + staging).c_str(), 1);
            return waitFor([&] { return !commandOutput("pactl info 2>/dev/null").empty(); }, 10s,
                           [] { std::this_thread::sleep_for(20ms); }) &&
                   commandOutput("pactl set-default-sink ci_null 2>&1").empty();
        };
        server.kill = [&] { pulse->stop(0ms); };
        server.expose = [&] {
            std::filesystem::rename(staging, socket);
            setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        };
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
