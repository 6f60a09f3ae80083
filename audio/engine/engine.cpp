#include "engine.h"

#include <algorithm>
#include <optional>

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

template <typename Kind, typename... Name>
std::unique_ptr<Output> opened(int rate, const Name&... name) {
    auto output = std::make_unique<Kind>(name...);
    if (!output->open(rate))
        return nullptr;
    return output;
}

// The chosen output, connected, and which it is (Auto resolved); null when
// its server does not answer.
std::unique_ptr<Output> openOutput(OutputKind kind, int rate, OutputKind& openedKind, MidiControl* midi) {
    openedKind = kind;
    switch (kind) {
    case OutputKind::Offline:
        return opened<OfflineOutput>(rate);
    case OutputKind::Jack:
        return opened<JackOutput>(rate, chosenName, midi);
    case OutputKind::Pulse:
        return opened<PulseOutput>(rate, chosenName);
    case OutputKind::Auto:
        break;
    }
    // A running JACK server is where a performer wants the sound; none is started.
    openedKind = OutputKind::Jack;
    if (auto jack = opened<JackOutput>(rate, chosenName, midi))
        return jack;
    openedKind = OutputKind::Pulse;
    return opened<PulseOutput>(rate, chosenName);
}

} // namespace

void chooseOutput(OutputKind kind) { chosenKind = kind; }

OutputKind chosenOutput() { return chosenKind; }

void nameOutput(const std::string& name) { chosenName = name; }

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
    e->collectReleased();
    return e->lost() ? nullptr : e;
}

void setEngine(std::unique_ptr<Engine> engine) { theEngine = std::move(engine); }

std::unique_ptr<Engine> Engine::start(int rate, int bufferMs, int periodMs) {
    OutputKind kind = chosenKind;
    auto midi = midiBindings ? std::make_unique<MidiControl>(*midiBindings) : nullptr;
    std::unique_ptr<Output> output = openOutput(chosenKind, rate, kind, midi.get());
    if (output == nullptr)
        return nullptr;
    auto mixer = std::make_unique<Mixer>(output->rate());
    std::unique_ptr<Engine> engine(new Engine(kind, std::move(midi), std::move(output), std::move(mixer)));
    if (!engine->output_->start(*engine->mixer_, bufferMs, periodMs))
        return nullptr;
    // Through PulseAudio, MIDI comes from a JACK server all the same, if one runs.
    if (engine->midi_ != nullptr && kind == OutputKind::Pulse)
        engine->midiOnly_ = JackMidiOnly::open(chosenName, *engine->midi_);
    return engine;
}

Engine::Engine(OutputKind kind, std::unique_ptr<MidiControl> midi, std::unique_ptr<Output> output,
               std::unique_ptr<Mixer> mixer)
    : midi_(std::move(midi)), kind_(kind), output_(std::move(output)), mixer_(std::move(mixer)),
      channels_(*mixer_, [out = output_.get()] { return out->nowNs(); }, [out = output_.get()] { out->wake(); }) {}

Engine::~Engine() {
    midiOnly_.reset();
    output_->stop();
}

bool Engine::lost() {
    if (!output_->failed())
        return false;
    if (!stopped_) {
        output_->stop();
        stopped_ = true;
    }
    return true;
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

void Engine::collectReleased() {
    const bool gone = lost();
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        HandleTable::Slot& slot = handles_[i];
        if (slot.tape == nullptr || !slot.freed)
            continue;
        if (gone) {
            retirer_.retire(std::move(slot.tape));
            continue;
        }
        if (slot.releaseSeq == 0)
            slot.releaseSeq = channels_.release(i);
        if (slot.releaseSeq != 0 && channels_.released(i, slot.releaseSeq))
            retirer_.retire(std::move(slot.tape));
    }
}

} // namespace spoolwave::audio
