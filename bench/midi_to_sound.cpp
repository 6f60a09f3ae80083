// MIDI event to first heard sample, on private JACK servers (dummy driver) at
// 128 and 256 frames a period. A MIDI client of the benchmark's own writes a
// mapped Space into a real deck's midi_in at a random frame of a period; a
// capture client finds the tape's first loud sample and the server frame it
// passed the graph on. The delay is that frame minus the event's, plus the
// playback ports' latency: the same for every press when the start is
// sample-accurate (jitter 0 frames). Compare bench/key_to_sound, whose key
// presses wait for the deck's next period.
//
// Usage: midi_to_sound [presses]   (default 24; needs a display: scripts/env.sh start_display)
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "jack_midi_client.h"
#include "jack_recording.h"
#include "private_jack_server.h"
#include "tape_files.h"
#include "wait.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44100;

std::string deckMidiIn(jack_client_t* client) {
    std::string name;
    if (const char** ports = jack_get_ports(client, "^Spool Wave.*:midi_in$", JACK_DEFAULT_MIDI_TYPE, 0)) {
        if (ports[0] != nullptr)
            name = ports[0];
        jack_free(ports);
    }
    return name;
}

// The first frame from `from` on whose left side is loud; none: -1.
std::int64_t firstLoud(const std::vector<std::int16_t>& stereo, std::size_t from) {
    for (std::size_t f = from; f < stereo.size() / 2; ++f)
        if (std::abs(stereo[2 * f]) > 3276)
            return static_cast<std::int64_t>(f);
    return -1;
}

void measure(int periodFrames, int presses, const std::string& tape, const std::string& map, TempDir& dir) {
    PrivateJackServer server(kRate, periodFrames, dir.path("jackd.log"));
    if (!server.ready()) {
        std::fprintf(stderr, "the JACK server did not start\n");
        return;
    }
    ChildProcess deck({SPOOLWAVE_BIN_DIR "/app/spoolwave", "--audio=jack", "--midi-map=" + map, tape}, {},
                      dir.path("deck.stderr"));
    JackMidiClient midi;
    std::string port;
    // Its ports show before its client is active, and take connections only after.
    if (!midi.ok() || !waitFor([&] { return !(port = deckMidiIn(midi.client())).empty() && midi.sendTo(port); }, 20s)) {
        std::fprintf(stderr, "the deck has no midi_in (it %s)\n%s%s", deck.running() ? "runs" : "has ended",
                     commandOutput("jack_lsp 2>&1").c_str(), fileText(dir.path("deck.stderr")).c_str());
        return;
    }
    // The tape loads off the window's thread: it is there once a press is heard.
    midi.send({0x90, 60, 100}, 0); // level 100
    waitFor([&] {
        JackRecording probe(2.0);
        probe.connectDecks();
        midi.send({0x90, 61, 100}, 0);
        std::this_thread::sleep_for(300ms);
        midi.send({0x90, 61, 100}, 0);
        std::this_thread::sleep_for(200ms);
        return firstLoud(probe.stop(), 0) >= 0;
    }, 20s);
    JackRecording ear(120.0);
    ear.connectDecks();
    std::mt19937 random(7);
    std::vector<std::int64_t> sent;
    for (int i = 0; i < presses; ++i) {
        sent.push_back(midi.send({0x90, 61, 100}, static_cast<std::uint32_t>(random() % periodFrames)));
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 50));
        midi.send({0x90, 61, 100}, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 50));
    }
    const int xruns = ear.xruns();
    const std::vector<std::int16_t> heard = ear.stop();
    std::vector<std::int64_t> delays;
    std::size_t from = 0;
    for (const std::int64_t event : sent) {
        std::size_t at = from;
        while (at < heard.size() / 2 && static_cast<std::int32_t>(ear.clockFrame(at) - event) < 0)
            ++at;
        const std::int64_t loud = firstLoud(heard, at);
        if (event < 0 || loud < 0)
            continue;
        delays.push_back(static_cast<std::int32_t>(ear.clockFrame(static_cast<std::size_t>(loud)) - event) +
                         static_cast<std::int64_t>(ear.playbackLatency()));
        from = static_cast<std::size_t>(loud) + 1;
    }
    if (delays.empty()) {
        std::printf("JACK %3d frames: no press heard\n", periodFrames);
        return;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("JACK %3d frames (%.1f ms period): n %2zu  MIDI event -> first heard sample %lld..%lld frames "
                "(%.2f ms), jitter %lld frames; playback latency %u frames; xruns %d\n",
                periodFrames, periodFrames * 1000.0 / kRate, delays.size(), static_cast<long long>(delays.front()),
                static_cast<long long>(delays.back()), static_cast<double>(delays.front()) * 1000.0 / kRate,
                static_cast<long long>(delays.back() - delays.front()), ear.playbackLatency(), xruns);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::atoi(argv[1]) : 24;
    TempDir dir;
    const std::string tape = dir.path("square.wav");
    std::vector<float> square(2 * kRate);
    for (std::size_t f = 0; f < square.size() / 2; ++f)
        square[2 * f] = square[2 * f + 1] = (f / 22) % 2 == 0 ? 0.5f : -0.5f;
    const std::string map = dir.path("pads.map");
    writeBytes(map, "note 60 any key 0\nnote 61 any key space\n");
    if (!writeFrames(tape, square, 2, kRate)) {
        std::fprintf(stderr, "could not write the tape\n");
        return 1;
    }
    std::printf("MIDI event -> first heard sample, %d presses each\n", presses);
    for (const int frames : {128, 256})
        measure(frames, presses, tape, map, dir);
    return 0;
}
