/*
 * Converts between the running deck and a SavedDeck: captureDeck reads the frame's widgets, the
 * process-wide variables and the BASS channel, and restoreDeck writes them back. Position travels
 * as seconds, so a set saved at one output rate lands at the same moment under another. The
 * restore runs in order: the tape is loaded first, then pan, level and position are set on its
 * channel, then envelope and role.
 */
#include "deck_snapshot.h"

#include <wx/filename.h>

#include <algorithm>
#include <cmath>

#include "deck_colours.h"
#include "engine.h"
#include "envelope_keys.h"
#include "loop_start_volume.h"
#include "network_session.h"
#include "spoolwaveFrm.h"
#include "sync_restore.h"

namespace spoolwave {
namespace {

// Positions are bytes of 16-bit stereo at the output's rate.
constexpr QWORD kBytesPerFrame = 4;

// Zero when BASS cannot report its output; both callers then leave the position alone, which also
// avoids a division by zero.
double outputRate() {
    BASS_INFO info{};
    return BASS_GetInfo(&info) ? info.freq : 0.0;
}

const char* audioWord(audio::OutputKind kind) {
    switch (kind) {
    case audio::OutputKind::Jack:
        return "jack";
    case audio::OutputKind::Pulse:
        return "pulse";
    case audio::OutputKind::Auto:
    case audio::OutputKind::Offline:
        break;
    }
    return "auto";
}

// An interval other than 1000, 100 or 10 ms falls to "m".
const char* speedLetter(int interval) {
    switch (interval) {
    case 1000:
        return "s";
    case 100:
        return "f";
    case 10:
        return "ff";
    default:
        return "m";
    }
}

}  // namespace

SavedDeck captureDeck(const spoolwaveFrm& frame) {
    SavedDeck state;
    // A tape still loading is the one the performer chose: a set saved
    // meanwhile must not come back without it.
    state.tape = (frame.TapeLoading() ? frame.m_loadingPath : sfilename).utf8_str().data();
    state.once = frame.WxToggleButton1->GetValue();
    state.muted = check_vol != 0;
    // The slider shows `vol` (held in its range) once anything has set it; on
    // a fresh deck `vol` is still 0 under a slider at 100, and a tape loaded
    // there would take the slider's level.
    const int shown = std::clamp(static_cast<int>(vol), 0, 100);
    // While muted the slider stands at 0, so the level comes from `vol`. A level of 130 clamps to
    // 100, matches a slider at 100, and is saved as 130.
    state.level = state.muted || frame.WxSlider1->GetValue() == shown ? vol
                                                                        : static_cast<float>(frame.WxSlider1->GetValue());
    state.pan = pan;
    const QWORD position = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    const double rate = outputRate();
    // At 44100 Hz, byte 176400 is frame 44100, saved as 1.0 s.
    if (position != BASS_FAILED_POSITION && rate > 0)
        state.positionSeconds = static_cast<double>(position / kBytesPerFrame) / rate;
    state.envelopeMs = timer_interval;
    state.fadeOutLimit = fadeout_limit;
    state.fadeInLimit = fadein_limit;
    state.randomPlay = what == "u" && frame.FadeOutTimer->IsRunning();
    // A running server wins over a sync role when both are set.
    state.role = frame.m_server != nullptr ? SavedDeck::Role::Master
                 : frame.m_syncRole      ? SavedDeck::Role::Sync
                                         : SavedDeck::Role::None;
    const wxPoint corner = frame.GetPosition();
    state.window = SavedDeck::Corner{corner.x, corner.y};
    state.audio = audioWord(audio::chosenOutput());
    state.networkSync = frame.m_network != nullptr;
    state.networkLead = frame.m_networkLead;
    // Without a network session there is nothing to ask, so true is saved.
    state.startStopSync = frame.m_network == nullptr || frame.m_network->startStopSync();
    return state;
}

LiveDeck liveDeck(const spoolwaveFrm& frame) {
    return {frame.WxStatusBar1->GetStatusText(1).utf8_str().data(), frame.WxButton4->GetLabelText() == "..."};
}

void restoreDeck(spoolwaveFrm& frame, const SavedDeck& state) {
    frame.SetOnceMode(state.once);
    if (!state.tape.empty()) {
        const wxString path = wxString::FromUTF8(state.tape);
        frame.OpenTapeAndWait(path, wxFileName(path).GetFullName());
    }

    pan = state.pan;
    frame.PanSlider->SetValue(static_cast<int>(pan));
    // BASS takes pan as -1 to 1, so -50 becomes -0.5.
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_PAN, pan / 100);
    vol = state.level;
    if (state.muted) {
        // Any mark will do; the level to return to stays in `vol`.
        check_vol = vol != 0 ? vol : 1;
        frame.WxSlider1->SetValue(0);
        BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, 0.0f);
        frame.SetDeckBackground(kMuteColour);
    } else {
        check_vol = 0;
        frame.ShowLevel();
    }

    const double rate = outputRate();
    // Rounding to a whole frame before scaling keeps the byte position on a frame boundary: 1.5 s
    // at 48000 Hz is frame 72000, byte 288000.
    if (state.positionSeconds > 0 && rate > 0)
        BASS_ChannelSetPosition(channel, static_cast<QWORD>(std::llround(state.positionSeconds * rate)) * kBytesPerFrame,
                                BASS_POS_BYTE);

    speedKey(frame, state.envelopeMs, speedLetter(state.envelopeMs));
    fadeout_limit = state.fadeOutLimit;
    fadein_limit = state.fadeInLimit;
    if (state.randomPlay)
        randomPlayKey(frame);

    wxCommandEvent click;
    // The master role is taken at once through the button's own handler, while a sync deck leaves
    // a SyncRestore, owned by the frame, to finish later.
    if (state.role == SavedDeck::Role::Master)
        frame.WxButton5Click2(click);
    else if (state.role == SavedDeck::Role::Sync)
        frame.m_syncRestore = std::make_unique<SyncRestore>(frame);
    armLoopStartVolume(frame);
}

}  // namespace spoolwave
