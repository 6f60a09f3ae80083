/*
 * Holds the engine in use and runs its life: start opens the output, builds a mixer at the rate
 * the output reports, then starts the output on that mixer. A released handle keeps its tape until
 * channels_ confirms the release, or until the output has failed and been stopped, so
 * collectReleased may have to run again before the tape goes.
 */
#include "engine.h"

#include "offline_output.h"
#include "pulse_output.h"

namespace spoolwave::audio {

namespace {

OutputKind chosenKind = OutputKind::Auto;
std::unique_ptr<Engine> theEngine;

std::unique_ptr<Output> makeOutput(OutputKind kind) {
    switch (kind) {
    case OutputKind::Offline:
        return std::make_unique<OfflineOutput>();
    case OutputKind::Auto:
    case OutputKind::Pulse:
        break;
    }
    return std::make_unique<PulseOutput>();
}

} // namespace

void chooseOutput(OutputKind kind) { chosenKind = kind; }

OfflineOutput* offlineOutput() {
    return theEngine != nullptr ? dynamic_cast<OfflineOutput*>(&theEngine->output()) : nullptr;
}

Engine* engine() { return theEngine.get(); }

void setEngine(std::unique_ptr<Engine> engine) { theEngine = std::move(engine); }

std::unique_ptr<Engine> Engine::start(int rate, int bufferMs, int periodMs) {
    std::unique_ptr<Output> output = makeOutput(chosenKind);
    if (!output->open(rate))
        return nullptr;
    auto mixer = std::make_unique<Mixer>(output->rate());
    std::unique_ptr<Engine> engine(new Engine(std::move(output), std::move(mixer)));
    // On failure the engine's destructor still calls stop on the output.
    if (!engine->output_->start(*engine->mixer_, bufferMs, periodMs))
        return nullptr;
    return engine;
}

Engine::Engine(std::unique_ptr<Output> output, std::unique_ptr<Mixer> mixer)
    : output_(std::move(output)), mixer_(std::move(mixer)),
      channels_(*mixer_, [out = output_.get()] { return out->nowNs(); }) {}

// Stops the output while the mixer it was started on still exists.
Engine::~Engine() { output_->stop(); }

bool Engine::lost() {
    if (!output_->failed())
        return false;
    if (!stopped_) {
        output_->stop();
        stopped_ = true;
    }
    return true;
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
            slot.tape.reset();
            continue;
        }
        // A sequence of 0 means no release is under way, so a request that returned 0 is made
        // again on the next call.
        if (slot.releaseSeq == 0)
            slot.releaseSeq = channels_.release(i);
        if (slot.releaseSeq != 0 && channels_.released(i, slot.releaseSeq))
            slot.tape.reset();
    }
}

} // namespace spoolwave::audio
