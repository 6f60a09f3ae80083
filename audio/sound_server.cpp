#include "sound_server.h"

#include "engine.h"

namespace spoolwave::audio {

SoundServer soundServer() {
    Engine* e = liveEngine();
    if (e == nullptr)
        return SoundServer::Missing;
    if (!e->away())
        return SoundServer::Up;
    return e->hadServer() ? SoundServer::Lost : SoundServer::Missing;
}

OutputKind soundServerKind() {
    const Engine* e = engine();
    return e != nullptr ? e->kind() : chosenOutput();
}

} // namespace spoolwave::audio
