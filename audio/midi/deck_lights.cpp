#include "deck_lights.h"

#include "mixer.h"

namespace spoolwave::audio {

std::optional<Light> lightOf(int key) {
    switch (key) {
    case ' ': return Light::Playing;
    case 'M': return Light::Muted;
    case 'J': return Light::LoopStartArmed;
    case 'K': return Light::OnePassWaiting;
    case 'V': return Light::Master;
    case 'C': return Light::SyncArmed;
    default: return std::nullopt;
    }
}

// A mirror that says a level waits for the loop start while the sound has
// none armed: the loop start has come, and the deck's envelope is about to
// show it (a J mute mutes, a J unmute or a one pass unmutes).
LightStates lightStates_RT(const DeckMirror& mirror, const Mixer* mixer) {
    LightStates states;
    const bool voice = mirror.voice < kMaxVoices;
    const bool waitingAsSaid = mirror.muteArmed || mirror.unmuteArmed || mirror.onePassArmed;
    const bool armed = mixer != nullptr ? voice && mixer->loopStartVolumeArmed_RT(mirror.voice) : waitingAsSaid;
    const bool waiting = mirror.muteArmed || mirror.unmuteArmed || mirror.onePassArmed;
    states.loopStartTaken = voice && waiting && !armed;
    bool muted = mirror.muteMark;
    if (states.loopStartTaken)
        muted = mirror.muteArmed;
    states.on[static_cast<std::size_t>(Light::Playing)] =
        mixer != nullptr ? voice && mixer->playing_RT(mirror.voice) : mirror.playing;
    states.on[static_cast<std::size_t>(Light::Muted)] = muted;
    states.on[static_cast<std::size_t>(Light::LoopStartArmed)] = (mirror.muteArmed || mirror.unmuteArmed) && armed;
    states.on[static_cast<std::size_t>(Light::OnePassWaiting)] = mirror.onePassArmed && armed;
    states.on[static_cast<std::size_t>(Light::Master)] = mirror.master;
    states.on[static_cast<std::size_t>(Light::SyncArmed)] = mirror.syncArmed;
    return states;
}

} // namespace spoolwave::audio
