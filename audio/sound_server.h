// Whether the deck has its sound server, and which one: so that the deck can
// say what failed when none answered at start or the one it had went away.
// Caller's thread, as the rest of the layer's interface.
#pragma once

namespace spoolwave::audio {

enum class OutputKind;  // engine.h

enum class SoundServer {
    Up,       // playing through it
    Missing,  // none answered BASS_Init (or it has not run), nor has one since
    Lost,     // the server went away and is not back yet; the layer is quiet meanwhile
};

SoundServer soundServer();
// While Lost: the rate its server came back at, which the deck cannot play
// its tapes at (they are held at the rate it started with); 0 otherwise.
int soundServerRefusedRate();
// The rate the deck's tapes are held at; 0 without a layer.
int soundServerDeckRate();
// The server played through (Up, Lost), or the one asked for (Missing: Auto
// when either would have done).
OutputKind soundServerKind();

} // namespace spoolwave::audio
