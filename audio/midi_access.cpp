#include "midi_access.h"

#include "deck_mirror.h"
#include "engine.h"

namespace spoolwave::audio {

std::uint32_t voiceOf(HCHANNEL channel) {
    Engine* e = liveEngine();
    const auto slot = e != nullptr ? e->handles().channel(channel) : std::nullopt;
    return slot ? static_cast<std::uint32_t>(*slot) : DeckMirror::kNoVoice;
}

EchoOfMidi::EchoOfMidi() {
    if (Engine* e = engine())
        e->channels().setEcho(true);
}

EchoOfMidi::~EchoOfMidi() {
    if (Engine* e = engine())
        e->channels().setEcho(false);
}

} // namespace spoolwave::audio
