/*
 * Puts the state of the deck's sound server into words and tells the performer when it changes.
 * The text functions keep no state; those that name a server read the environment at each call.
 * CheckSoundServer asks the audio layer for the state and any refused rate, compares them with
 * m_soundServer and m_refusedRate, and speaks only when one of them differs, so it can be called
 * over and over without repeating a line. The status bar gets the short notice, standard error the
 * full sentence.
 */
#include "sound_server_status.h"

#include <cstdio>
#include <cstdlib>

#include "engine.h"
#include "spoolwaveFrm.h"

namespace spoolwave {
namespace {

using audio::OutputKind;
using audio::SoundServer;

// " (NAME=value)" when the environment names the server, else nothing.
std::string namedBy(const char* variable) {
    // A variable set to nothing counts as unset. With PULSE_SERVER=studio the result is "
    // (PULSE_SERVER=studio)", leading space included, so callers append it straight after the
    // server's name.
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0' ? std::string(" (") + variable + "=" + value + ")" : std::string();
}

constexpr const char* kStartJack = "start one (with qjackctl, or jackd -d alsa)";
constexpr const char* kStartPulse = "start it (pulseaudio --start, or PipeWire's pipewire-pulse)";

}  // namespace

wxString soundServerNotice(SoundServer state) {
    switch (state) {
    case SoundServer::Missing:
        return "No sound server";
    case SoundServer::Lost:
        return "Sound server lost";
    case SoundServer::Up:
        break;
    }
    return "";
}

std::string soundServerAdvice(SoundServer state, OutputKind kind) {
    // Both names are built up front because the advice for Auto and Offline mentions the two
    // servers together when none answers.
    const std::string jack = "JACK server" + namedBy("JACK_DEFAULT_SERVER");
    const std::string pulse = "PulseAudio server" + namedBy("PULSE_SERVER");
    if (state == SoundServer::Missing) {
        switch (kind) {
        case OutputKind::Jack:
            return "spoolwave: no " + jack + " is running: " + kStartJack +
                   ", or play through PulseAudio with --audio=pulse";
        case OutputKind::Pulse:
            return "spoolwave: no " + pulse + " answers: " + kStartPulse + ", or play through JACK with --audio=jack";
        case OutputKind::Auto:
        case OutputKind::Offline:
            break;
        }
        return "spoolwave: no sound server answers, neither a " + jack + " nor a " + pulse +
               ": start PulseAudio (pulseaudio --start, or PipeWire's pipewire-pulse) or a JACK server "
               "(qjackctl, or jackd -d alsa)";
    }
    if (state == SoundServer::Lost) {
        const std::string then = ": the deck plays on once it is back";
        switch (kind) {
        case OutputKind::Jack:
            return "spoolwave: the " + jack + " has gone away and the deck is silent: start it again" + then;
        case OutputKind::Pulse:
            return "spoolwave: the " + pulse + " has gone away and the deck is silent: start it again "
                   "(pulseaudio --start, or PipeWire's pipewire-pulse)" + then;
        case OutputKind::Auto:
        case OutputKind::Offline:
            break;
        }
        return "spoolwave: the sound server has gone away and the deck is silent: start it again" + then;
    }
    return "";
}

std::string soundServerBack(OutputKind kind) {
    switch (kind) {
    case OutputKind::Jack:
        return "spoolwave: the JACK server" + namedBy("JACK_DEFAULT_SERVER") + " is back: the deck plays on";
    case OutputKind::Pulse:
        return "spoolwave: the PulseAudio server" + namedBy("PULSE_SERVER") + " is back: the deck plays on";
    case OutputKind::Auto:
    case OutputKind::Offline:
        break;
    }
    return "spoolwave: the sound server is back: the deck plays on";
}

std::string soundServerFound(OutputKind kind) {
    switch (kind) {
    case OutputKind::Jack:
        return "spoolwave: a JACK server" + namedBy("JACK_DEFAULT_SERVER") + " answers: the deck plays";
    case OutputKind::Pulse:
        return "spoolwave: a PulseAudio server" + namedBy("PULSE_SERVER") + " answers: the deck plays";
    case OutputKind::Auto:
    case OutputKind::Offline:
        break;
    }
    return "spoolwave: a sound server answers: the deck plays";
}

wxString soundServerOtherRateNotice(int rate) { return wxString::Format("Sound server at %d Hz", rate); }

std::string soundServerOtherRate(OutputKind kind, int rate, int deckRate, bool back) {
    // `back` changes article and verb together. With Jack, 48000, 44100 and no variable set, false
    // gives "a JACK server answers at 48000 Hz" and true "the JACK server is back at 48000 Hz";
    // both then name 44100 Hz as the rate to return to.
    const std::string article = back ? "the " : "a ";
    const std::string server = kind == OutputKind::Jack    ? article + "JACK server" + namedBy("JACK_DEFAULT_SERVER")
                               : kind == OutputKind::Pulse ? article + "PulseAudio server" + namedBy("PULSE_SERVER")
                                                           : article + "sound server";
    return "spoolwave: " + server + (back ? " is back at " : " answers at ") + std::to_string(rate) +
           " Hz, but the deck's tapes are held at " +
           std::to_string(deckRate) + " Hz: the deck stays silent until it runs at " + std::to_string(deckRate) +
           " Hz again (or start the deck again)";
}

// A missing or lost server's notice lasts until the layer has one; the
// heartbeat then shows the transport word again. A server that answers at
// another rate is not taken: the notice says at which.
void spoolwaveFrm::CheckSoundServer() {
    const audio::SoundServer state = audio::soundServer();
    // While the server is up no rate counts as refused, so coming up also resets m_refusedRate to
    // 0.
    const int refused = state != audio::SoundServer::Up ? audio::soundServerRefusedRate() : 0;
    // m_soundServer starts as Up: a server that is there from the start causes no message.
    if (state == m_soundServer && refused == m_refusedRate)
        return;
    m_refusedRate = refused;
    // With the state unchanged it is the refused rate that moved, from 0 to 48000, say, or back to
    // 0.
    if (state == m_soundServer) {
        if (refused != 0) {
            WxStatusBar1->showLastingNotice(soundServerOtherRateNotice(refused));
            std::fprintf(stderr, "%s\n",
                         soundServerOtherRate(audio::soundServerKind(), refused, audio::soundServerDeckRate(),
                                              state == audio::SoundServer::Lost)
                             .c_str());
        } else {
            // The rate has fallen back to 0, so the plain missing or lost notice replaces it;
            // standard error gets nothing, having no new advice to give.
            WxStatusBar1->showLastingNotice(soundServerNotice(state));
        }
        return;
    }
    // The old state is still needed once the new one is stored: Lost to Up is a return, Missing to
    // Up a first answer.
    const audio::SoundServer was = m_soundServer;
    m_soundServer = state;
    if (state == audio::SoundServer::Up) {
        WxStatusBar1->endLastingNotice();
        const audio::OutputKind kind = audio::soundServerKind();
        const std::string said = was == audio::SoundServer::Lost ? soundServerBack(kind) : soundServerFound(kind);
        std::fprintf(stderr, "%s\n", said.c_str());
        return;
    }
    // Only Missing and Lost come this far, so neither text is empty.
    WxStatusBar1->showLastingNotice(soundServerNotice(state));
    std::fprintf(stderr, "%s\n", soundServerAdvice(state, audio::soundServerKind()).c_str());
}

}  // namespace spoolwave
