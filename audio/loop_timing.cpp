/*
 * Turns a channel handle into a slot of the live engine and passes the request on to that engine's
 * channels. The answer is none or false when there is no engine or the handle gives no slot.
 * channelSlot does the lookup and hands back the engine it used, so the call that follows acts on
 * that same engine. Start sources go through Engine::keep first, and the channels get the pointer
 * it returns.
 */
#include "loop_timing.h"

#include <algorithm>
#include <cmath>

#include "engine.h"

namespace spoolwave::audio {

namespace {

// A slot with a value implies that `e` is not null, so a caller may use `e` once it has tested the
// slot, and not before.
std::optional<std::size_t> channelSlot(Engine*& e, HCHANNEL channel) {
    e = liveEngine();
    if (e == nullptr)
        return std::nullopt;
    return e->handles().channel(channel);
}

} // namespace

std::optional<LoopStart> nextLoopStart(HCHANNEL channel) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    // While the server is away no loop start comes.
    if (!slot || e->away() || e->channels().state(*slot) != ChannelState::Playing)
        return std::nullopt;
    return e->channels().nextLoopStart(*slot, e->output().nowNs());
}

bool tellLoopStart(HCHANNEL channel, const LoopStart& word) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    return slot && e->channels().tellLoopStart(*slot, word);
}

bool armStart(HCHANNEL channel, std::shared_ptr<const StartSource> source,
              std::shared_ptr<const StartSource> follow) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    if (!slot)
        return false;
    const StartSource* read = e->keep(std::move(source));
    return e->channels().armStart(*slot, read, e->keep(std::move(follow)));
}

bool disarmStart(HCHANNEL channel) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    return slot && e->channels().disarmStart(*slot);
}

bool followSession(HCHANNEL channel, std::shared_ptr<const StartSource> source) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    if (!slot)
        return false;
    return e->channels().followSession(*slot, e->keep(std::move(source)));
}

bool startWaiting(HCHANNEL channel) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    return slot && e->channels().startWaiting(*slot);
}

bool setVolumeAtLoopStart(HCHANNEL channel, std::optional<float> volume) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    // NaN has to be refused here, as std::clamp would let it through. 1.5 becomes 1.0.
    if (!slot || (volume && !std::isfinite(*volume)))
        return false;
    if (volume)
        volume = std::clamp(*volume, 0.0f, 1.0f);
    return e->channels().setVolumeAtLoopStart(*slot, volume);
}

} // namespace spoolwave::audio
