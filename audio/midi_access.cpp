/*
 * Answers the window's questions about voices and the MIDI source from the engine, and switches
 * its echo mode; each call looks the engine up anew and allows for there being none.
 */
#include "midi_access.h"

#include "deck_mirror.h"
#include "engine.h"

namespace spoolwave::audio {

std::uint32_t voiceOf(HCHANNEL channel) {
    Engine* e = liveEngine();
    const auto slot = e != nullptr ? e->handles().channel(channel) : std::nullopt;
    return slot ? static_cast<std::uint32_t>(*slot) : DeckMirror::kNoVoice;
}

std::string midiSourceWord() {
    Engine* e = engine();
    if (e == nullptr || !e->hadServer())
        return "MIDI: no sound server";
    // Tested before the PulseAudio case, because an engine playing there may still have a JACK
    // client for MIDI alone.
    if (e->kind() == OutputKind::Jack || e->midiOnly() != nullptr)
        return "MIDI: JACK midi_in";
    if (e->kind() == OutputKind::Pulse)
        return "MIDI: no JACK server";
    return "MIDI: none here";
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
