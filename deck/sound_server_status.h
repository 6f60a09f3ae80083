// What the deck says when it has no sound server: none answered at start, or
// the one it played through went away. The status bar says so for as long as
// the deck runs, and standard error says once which server it was and how to
// start it, so that nobody suspects the tape.
#pragma once

#include <wx/string.h>

#include <string>

#include "sound_server.h"

namespace spoolwave {

// "No sound server" or "Sound server lost"; empty while the server is up.
wxString soundServerNotice(audio::SoundServer state);

// One line for standard error, without its newline: which server failed
// (named as JACK_DEFAULT_SERVER or PULSE_SERVER name it, if they do) and how
// to start it. Empty while the server is up.
std::string soundServerAdvice(audio::SoundServer state, audio::OutputKind kind);

}  // namespace spoolwave
