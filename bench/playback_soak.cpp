// Plays a looping tape through the sound server for a long while with the
// buffer the deck configures (update period plus the layer's minimum), with
// a busy thread competing for the processors, and counts the underruns. With
// --jack=FRAMES it plays through a private JACK server of its own (dummy
// driver, FRAMES a period) instead, and counts the server's xruns: first for
// a bare client that renders nothing, for the same time, as the peer that
// shows what the machine's own timer wake-ups cost.
//
// Usage: playback_soak [--jack=FRAMES] [seconds [minimum buffer ms]]
//   (default 600 30; PulseAudio needs a sound server; with --jack the bare
//   client runs first for as long)
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <jack/jack.h>

#include "channel_control.h"
#include "jack_output.h"
#include "mixer.h"
#include "private_jack_server.h"
#include "pulse_output.h"
#include "tape.h"
#include "tape_files.h"

using namespace spoolwave::audio;

namespace {

// Runs `report` every 10 s for `seconds` while a thread keeps a processor busy.
void soak(int seconds, const std::function<void(int)>& report) {
    std::atomic<bool> done{false};
    std::thread busy([&] {
        volatile double sink = 0;
        while (!done.load(std::memory_order_relaxed))
            for (int i = 0; i < 100000; ++i)
                sink = sink + std::sqrt(static_cast<double>(i));
    });
    const auto start = std::chrono::steady_clock::now();
    for (int elapsed = 0; elapsed < seconds; elapsed += 10) {
        std::this_thread::sleep_until(start + std::chrono::seconds(elapsed + 10));
        if ((elapsed + 10) % 60 == 0 || elapsed + 10 >= seconds)
            report(elapsed + 10);
        std::fflush(stdout);
    }
    done = true;
    busy.join();
}

// The server's xruns over `seconds` with only a client that renders nothing.
long bareClientXruns(int seconds) {
    jack_client_t* client = jack_client_open("soak-bare", JackNoStartServer, nullptr);
    if (client == nullptr)
        return -1;
    static std::atomic<long> xruns{0};
    jack_set_xrun_callback(client, [](void*) { xruns.fetch_add(1); return 0; }, nullptr);
    jack_set_process_callback(client, [](jack_nframes_t, void*) { return 0; }, nullptr);
    jack_activate(client);
    soak(seconds, [](int) {});
    jack_client_close(client);
    return xruns.load();
}

}  // namespace

int main(int argc, char** argv) {
    int jackFrames = 0;
    if (argc > 1 && std::string(argv[1]).starts_with("--jack=")) {
        jackFrames = std::atoi(argv[1] + 7);
        --argc;
        ++argv;
    }
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    Tape tape;
    tape.channels = 2;
    for (int i = 0; i < 44100 * 4; ++i) {
        const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 441.0 * i / 44100));
        tape.samples.push_back(v);
        tape.samples.push_back(v);
    }

    TempDir dir;
    std::unique_ptr<PrivateJackServer> server;
    if (jackFrames > 0) {
        server = std::make_unique<PrivateJackServer>(44100, jackFrames, dir.path("jackd.log"));
        if (!server->ready()) {
            std::puts("the JACK server did not start");
            return 1;
        }
    }
    const long bareXruns = jackFrames > 0 ? bareClientXruns(seconds) : 0;
    Mixer mixer(44100);
    std::unique_ptr<Output> chosen;
    if (jackFrames > 0)
        chosen = std::make_unique<JackOutput>();
    else
        chosen = std::make_unique<PulseOutput>();
    Output& output = *chosen;
    const int minimum = argc > 2 ? std::atoi(argv[2]) : 30;
    if (!output.open(44100) || !output.start(mixer, 10 + minimum, 10)) {
        std::puts("no sound server");
        return 1;
    }
    const int period = output.periodMs();
    output.setBuffer(period + minimum);
    if (jackFrames > 0)
        std::printf("JACK, dummy driver, %d frames a period (%d ms)\n", jackFrames, period);
    else
        std::printf("update period %d ms, minimum buffer %d ms, buffer set %d ms: stream holds %d ms\n", period,
                    minimum, period + minimum, output.bufferMs());

    ChannelControl control(mixer);
    control.attach(0, tape, true);
    control.play(0, false);

    soak(seconds, [&](int elapsed) {
        std::printf("%4d s: underruns %llu, position %lld, server %s\n", elapsed,
                    static_cast<unsigned long long>(output.underruns()), static_cast<long long>(control.position(0)),
                    output.failed() ? "lost" : "up");
    });
    std::printf("%s in %d s: %llu\n", jackFrames > 0 ? "xruns" : "underruns", seconds,
                static_cast<unsigned long long>(output.underruns()));
    if (jackFrames > 0)
        std::printf("xruns in %d s with a bare client instead, same server: %ld\n", seconds, bareXruns);
    return 0;
}
