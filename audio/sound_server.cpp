/*
 * Answers the deck's questions about its output from the engine, each with a fallback when there
 * is no engine.
 */
#include "sound_server.h"

#include "engine.h"

namespace spoolwave::audio {

SoundServer soundServer() {
    Engine* e = liveEngine();
    if (e == nullptr)
        return SoundServer::Missing;
    if (!e->away())
        return SoundServer::Up;
    // An engine that is away counts as Lost only if it once had a server.
    return e->hadServer() ? SoundServer::Lost : SoundServer::Missing;
}

int soundServerRefusedRate() {
    const Engine* e = engine();
    return e != nullptr ? e->refusedRate() : 0;
}

int soundServerDeckRate() {
    const Engine* e = engine();
    return e != nullptr ? e->rate() : 0;
}

OutputKind soundServerKind() {
    const Engine* e = engine();
    return e != nullptr ? e->kind() : chosenOutput();
}

} // namespace spoolwave::audio
