#include "engine.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "absent_output.h"
#include "jack_midi_only.h"
#include "jack_output.h"
#include "offline_output.h"
#include "pulse_output.h"

namespace spoolwave::audio {

namespace {

OutputKind chosenKind = OutputKind::Auto;
std::string chosenName = kOutputName;
std::unique_ptr<Engine> theEngine;
std::optional<std::vector<MidiBinding>> midiBindings;
bool awaitServer = false;

// How often a lost server is looked for: it is heard again within about this
// long of its return, and a server that stays away costs one try per period.
constexpr std::chrono::milliseconds kReopenEvery{500};

template <typename Kind, typename... Name>
std::unique_ptr<Output> opened(int rate, const Name&... name) {
    auto output = std::make_unique<Kind>(name...);
    if (!output->open(rate))
        return nullptr;
    return output;
}

// The chosen output, connected, and which it is (Auto resolved); null when
// its server does not answer.
std::unique_ptr<Output> openOutput(OutputKind kind, int rate, const std::string& name, OutputKind& openedKind,
                                   MidiControl* midi) {
    openedKind = kind;
    switch (kind) {
    case OutputKind::Offline:
        return opened<OfflineOutput>(rate);
    case OutputKind::Jack:
        return opened<JackOutput>(rate, name, midi);
    case OutputKind::Pulse:
        return opened<PulseOutput>(rate, name);
    case OutputKind::Auto:
        break;
    }
    // A running JACK server is where a performer wants the sound; none is started.
    openedKind = OutputKind::Jack;
    if (auto jack = opened<JackOutput>(rate, name, midi))
        return jack;
    openedKind = OutputKind::Pulse;
    return opened<PulseOutput>(rate, name);
}

} // namespace

void chooseOutput(OutputKind kind) { chosenKind = kind; }

OutputKind chosenOutput() { return chosenKind; }

void nameOutput(const std::string& name) { chosenName = name; }

void awaitMissingServer(bool await) { awaitServer = await; }

void enableMidi(std::vector<MidiBinding> bindings) { midiBindings = std::move(bindings); }

MidiControl* midiControl() { return theEngine != nullptr ? theEngine->midi() : nullptr; }

OfflineOutput* offlineOutput() {
    return theEngine != nullptr ? dynamic_cast<OfflineOutput*>(&theEngine->output()) : nullptr;
}

Engine* engine() { return theEngine.get(); }

Engine* liveEngine() {
    Engine* e = engine();
    if (e == nullptr)
        return nullptr;
    e->tend();
    return e;
}

void setEngine(std::unique_ptr<Engine> engine) { theEngine = std::move(engine); }

std::unique_ptr<Engine> Engine::start(int rate, int bufferMs, int periodMs) {
    OutputKind kind = chosenKind;
    auto midi = midiBindings ? std::make_unique<MidiControl>(*midiBindings) : nullptr;
    std::unique_ptr<Output> output = openOutput(chosenKind, rate, chosenName, kind, midi.get());
    const bool missing = output == nullptr;
    if (missing && !awaitServer)
        return nullptr;
    if (missing) {
        kind = chosenKind;
        output = std::make_unique<AbsentOutput>(rate, periodMs);
    }
    auto mixer = std::make_unique<Mixer>(output->rate());
    std::unique_ptr<Engine> engine(
        new Engine(kind, chosenName, std::move(midi), std::move(output), std::move(mixer), bufferMs, periodMs));
    if (missing) {
        engine->hadServer_ = false;
        engine->away_ = true;
        engine->startReopening();
        return engine;
    }
    if (!engine->output_->start(*engine->mixer_, bufferMs, periodMs))
        return nullptr;
    engine->openMidiOnly();
    return engine;
}

// Through PulseAudio, MIDI comes from a JACK server all the same, if one runs.
void Engine::openMidiOnly() {
    if (midi_ != nullptr && kind_ == OutputKind::Pulse)
        midiOnly_ = JackMidiOnly::open(name_, *midi_);
}

Engine::Engine(OutputKind kind, std::string name, std::unique_ptr<MidiControl> midi, std::unique_ptr<Output> output,
               std::unique_ptr<Mixer> mixer, int bufferMs, int periodMs)
    : midi_(std::move(midi)), kind_(kind), name_(std::move(name)), output_(std::move(output)), mixer_(std::move(mixer)),
      channels_(*mixer_, [this] { return output_->nowNs(); }, [this] { commandQueued(); }), bufferMs_(bufferMs),
      periodMs_(periodMs) {}

Engine::~Engine() {
    reopener_.reset();
    midiOnly_.reset();
    output_->stop();
}

bool Engine::away() {
    if (!away_ && output_->failed()) {
        output_->stop();
        away_ = true;
        mixer_->standStill(output_->nowNs());
        startReopening();
    }
    return away_;
}

void Engine::startReopening() {
    reopener_ = std::make_unique<OutputReopener>(
        [kind = kind_, rate = rate(), name = name_, midi = midi_.get()]() {
            OutputKind opened = kind;
            return openOutput(kind, rate, name, opened, midi);
        },
        kReopenEvery);
}

// A server that came back at another rate cannot play the tapes, which are
// held at the mixer's: it is looked for again, as one that is still away.
// The buffer asked for is at least what the new output needs: an engine that
// found no server at start was asked for one before any output could say.
void Engine::adoptReopened() {
    std::unique_ptr<Output> reopened = reopener_->take();
    if (reopened == nullptr)
        return;
    reopener_.reset();
    const int bufferMs = std::max(bufferMs_, periodMs_ + reopened->minimumBufferMs());
    if (reopened->rate() != rate())
        refusedRate_ = reopened->rate();
    if (reopened->rate() != rate() || !reopened->start(*mixer_, bufferMs, periodMs_)) {
        reopened.reset();
        startReopening();
        return;
    }
    output_ = std::move(reopened);
    away_ = false;
    refusedRate_ = 0;
    if (!hadServer_) {
        hadServer_ = true;
        if (kind_ == OutputKind::Auto)
            kind_ = dynamic_cast<JackOutput*>(output_.get()) != nullptr ? OutputKind::Jack : OutputKind::Pulse;
        openMidiOnly();
    }
}

void Engine::tend() {
    if (away())
        adoptReopened();
    collectReleased();
}

void Engine::commandQueued() {
    if (away_)
        mixer_->standStill(output_->nowNs());
    else
        output_->wake();
}

bool Engine::setBuffer(int bufferMs) {
    bufferMs_ = bufferMs;
    return away() || output_->setBuffer(bufferMs);
}

HSAMPLE Engine::addSample(std::unique_ptr<Tape> tape, bool loop) {
    const auto slot = handles_.freeSlot();
    if (!slot || tape == nullptr || !channels_.attach(*slot, *tape, loop))
        return 0;
    return handles_.add(*slot, std::move(tape));
}

const StartSource* Engine::keep(std::shared_ptr<const StartSource> source) {
    if (source != nullptr && std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
    return source.get();
}

void Engine::release(std::size_t slot) {
    handles_[slot].freed = true;
    collectReleased();
}

// While the server is away the mixer has taken each release at once.
void Engine::collectReleased() {
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        HandleTable::Slot& slot = handles_[i];
        if (slot.tape == nullptr || !slot.freed)
            continue;
        if (slot.releaseSeq == 0)
            slot.releaseSeq = channels_.release(i);
        if (slot.releaseSeq != 0 && channels_.released(i, slot.releaseSeq))
            retirer_.retire(std::move(slot.tape));
    }
}

} // namespace spoolwave::audio
