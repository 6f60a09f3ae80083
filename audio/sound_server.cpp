#include "sound_server.h"

#include "engine.h"

namespace spoolwave::audio {

SoundServer soundServer() {
    Engine* e = liveEngine();
    if (e == nullptr)
        return SoundServer::Missing;
    return e->away() ? SoundServer::Lost : SoundServer::Up;
}

OutputKind soundServerKind() {
    const Engine* e = engine();
    return e != nullptr ? e->kind() : chosenOutput();
}

} // namespace spoolwave::audio
