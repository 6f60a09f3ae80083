// What the deck says when it has no sound server: none answered at start, or
// the one it played through went away. The status bar says so while it lasts,
// and standard error says once which server it was and how to start it, so
// that nobody suspects the tape; and once more when the server is there.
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

// One line for standard error, without its newline: the lost server is back.
std::string soundServerBack(audio::OutputKind kind);

// One line for standard error, without its newline: a server answers at
// last, where none did at start.
std::string soundServerFound(audio::OutputKind kind);

// "Sound server at RATE Hz": the lost server is back, or a server answers at
// last, at a rate the tapes are not held at.
wxString soundServerOtherRateNotice(int rate);
// One line for standard error, without its newline: the lost server is back
// (`back`), or one answers where none did at start, at `rate`, which the deck
// does not take; what to do.
std::string soundServerOtherRate(audio::OutputKind kind, int rate, int deckRate, bool back);

}  // namespace spoolwave
