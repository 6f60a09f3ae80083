// The layer's one engine: the output, the mixer it renders, the caller's side
// of the channels and the handle table. The layer's functions (bass_api.cpp)
// reach it through engine(); BASS_Init makes it with the output chosen here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "channel_control.h"
#include "handles.h"
#include "midi_control.h"
#include "mixer.h"
#include "output.h"
#include "output_reopener.h"
#include "start_source.h"
#include "tape_retirer.h"

namespace spoolwave::audio {

class JackMidiOnly;
class OfflineOutput;

enum class OutputKind {
    Auto,    // JACK when a JACK server already runs, else PulseAudio
    Pulse,   // PulseAudio (or PipeWire's PulseAudio service)
    Jack,    // JACK (jackd2, or PipeWire's JACK service)
    Offline, // rendered only when a test asks (offline_output.h)
};

// Which output the next BASS_Init opens; Auto unless chosen. Auto decides
// once, when BASS_Init opens it.
void chooseOutput(OutputKind kind);
OutputKind chosenOutput();
// The name the next BASS_Init's output takes on its sound server (its JACK
// client, its PulseAudio client and stream); "Spool Wave" unless named.
void nameOutput(const std::string& name);
// With it, a BASS_Init that finds no sound server makes its engine all the
// same, one that waits for its server as if it had gone away (Engine::away):
// what the caller does meanwhile is held, and plays once a server answers.
// Without it (as set unless asked) such a BASS_Init fails.
void awaitMissingServer(bool await);
// MIDI control for the next BASS_Init's engine, with these bindings. Without
// it the engine has no MIDI at all: no port, no client.
void enableMidi(std::vector<MidiBinding> bindings);
// The engine's MIDI control, while the engine has one.
MidiControl* midiControl();
// The engine's offline output, while the engine has one.
OfflineOutput* offlineOutput();

class Engine {
public:
    // Opens the chosen output at `rate` (or the rate its server insists on)
    // and starts it; null when no sound server answers, unless it is to be
    // awaited (awaitMissingServer).
    static std::unique_ptr<Engine> start(int rate, int bufferMs, int periodMs);
    // Stops the output before anything it reads is freed.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The output it opened: never Auto, except while an engine that found no
    // server waits for either.
    OutputKind kind() const { return kind_; }
    // Its output has had a server: false while an engine that found none at
    // start waits for one.
    bool hadServer() const { return hadServer_; }
    // The rate a server answered at, while away, that the engine could not
    // take (its tapes are held at rate()); 0 when none has.
    int refusedRate() const { return refusedRate_; }
    // The output it plays through; while the server is away, the one it lost.
    Output& output() { return *output_; }
    Mixer& mixer() { return *mixer_; }
    int rate() const { return mixer_->rate(); }
    ChannelControl& channels() { return channels_; }
    HandleTable& handles() { return handles_; }
    MidiControl* midi() { return midi_.get(); }
    // A PulseAudio engine's JACK client for MIDI alone, if a JACK server ran.
    const JackMidiOnly* midiOnly() const { return midiOnly_.get(); }

    // The output's server has gone away, and has not come back yet. The
    // output is then stopped, so its callback never runs; the mixer stands
    // still (Mixer::standStill) and keeps every tape and channel as the
    // caller's answers say. Meanwhile an output of the same kind is opened
    // again every half second, off the caller's thread.
    bool away();
    // Notices a lost server, and starts an output that has opened again on
    // the mixer: the tapes play on from where they stood. Then frees the
    // tapes the callback has let go of (on the retirer's thread), and sends
    // the releases that found the command queue full.
    void tend();
    // Takes a tape out of play (its handles are gone at once); it is freed
    // once the callback lets go of it.
    void release(std::size_t slot);
    // Puts a loaded tape in a free slot of the handle table, its channel
    // stopped at its beginning; its sample handle, or 0 when every slot is
    // taken or the mixer cannot be told.
    HSAMPLE addSample(std::unique_ptr<Tape> tape, bool loop);
    // Frees a tape no handle ever named, off the caller's thread.
    void retire(std::unique_ptr<Tape> tape) { retirer_.retire(std::move(tape)); }
    // Keeps a start source alive for as long as the callback may read it: as
    // long as the engine. Returns what the callback reads (null for none).
    const StartSource* keep(std::shared_ptr<const StartSource> source);
    // The latency asked of the server, kept for an output opened again;
    // false if the server refused it.
    bool setBuffer(int bufferMs);

private:
    Engine(OutputKind kind, std::string name, std::unique_ptr<MidiControl> midi, std::unique_ptr<Output> output,
           std::unique_ptr<Mixer> mixer, int bufferMs, int periodMs);

    void startReopening();
    void adoptReopened();
    void openMidiOnly();
    void collectReleased();
    // After each command the caller queues: the output is woken, or, while
    // the server is away, the mixer takes it at once.
    void commandQueued();

    // Declared first, so that it ends last: the handle table's tapes go before it.
    TapeRetirer retirer_;
    std::unique_ptr<MidiControl> midi_; // outlives the clients whose callbacks read it
    std::unique_ptr<JackMidiOnly> midiOnly_;
    OutputKind kind_;
    std::string name_;
    std::unique_ptr<Output> output_;
    std::unique_ptr<Mixer> mixer_;
    ChannelControl channels_;
    HandleTable handles_;
    std::vector<std::shared_ptr<const StartSource>> sources_;
    int bufferMs_;
    int periodMs_;
    bool away_ = false;
    bool hadServer_ = true;
    int refusedRate_ = 0;
    std::unique_ptr<OutputReopener> reopener_; // while away
};

// The engine while it exists (after a successful BASS_Init), else null.
Engine* engine();
// The engine once tended (Engine::tend); null with no server. It answers
// also while its server is away.
Engine* liveEngine();
void setEngine(std::unique_ptr<Engine> engine);

} // namespace spoolwave::audio
