// The transport commands: Play/Pause, Stop, Loop/Once and the cue start of a
// sync deck.
#include "spoolwaveFrm.h"

#include <cstdint>
#include <cstdlib>

#include "clock.h"
#include "deck_colours.h"
#include "linked_in_session.h"
#include "loop_start_volume.h"
#include "loop_timing.h"
#include "network_session.h"
#include "tape_waveform.h"
#include "tolerances.h"

namespace spoolwave {

// Loop mode pauses and resumes; once mode always starts the pass again.
// In a network session with start/stop sync, a start is the session's too
// (network_sync.cpp); a pause is the deck's own.
void spoolwaveFrm::WxButton1Click(wxCommandEvent&) {
    if (PlayWithSession())
        return;
    const bool onceMode = WxToggleButton1->GetValue();
    if (onceMode) {
        BASS_ChannelPlay(channel, 1);
        WxStatusBar1->showTransport("Playing");
        TellSessionPlaying();
    } else if (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING) {
        BASS_ChannelPause(channel);
        WxStatusBar1->showTransport("Paused");
    } else {
        BASS_ChannelPlay(channel, 0);
        WxStatusBar1->showTransport("Playing");
        TellSessionPlaying();
    }
}

void spoolwaveFrm::WxButton2Click(wxCommandEvent&) {
    StopTape();
    TellSessionStopped();
}

// Stop leaves the tape paused at its beginning and ends any envelope, and
// with it the texts it showed.
void spoolwaveFrm::StopTape() {
    BASS_ChannelPause(channel);
    BASS_ChannelSetPosition(channel, 0, BASS_POS_BYTE);
    WxStatusBar1->showTransport("Stopped");
    if (what == "u")
        SetDeckBackground(ModeColour());
    ClearEnvelopeTexts();
    FadeOutTimer->Stop();
    what = "d";
    armLoopStartVolume(*this);
}

void spoolwaveFrm::WxToggleButton1Click(wxCommandEvent&) { SetOnceMode(WxToggleButton1->GetValue()); }

void spoolwaveFrm::SetOnceMode(bool once) {
    BASS_ChannelFlags(channel, once ? 0 : BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);
    WxToggleButton1->SetLabel(once ? "Once" : "Loop");
    WxToggleButton1->SetValue(once);
    m_waveform->setOnceMode(once);
    SetDeckBackground(once ? kOnceColour : kLoopColour);
}

// The master's signal: an armed deck starts its tape from the top, once.
void spoolwaveFrm::PlayLoop() {
    if (sync != 1)
        return;
    BASS_ChannelSetPosition(channel, 0, BASS_POS_BYTE);
    BASS_ChannelPlay(channel, 0);
    sync = 0;
}

// The master told when its next loop start is heard. An armed deck arms its
// tape to the master's word: its callback places the first frame there (or
// on a later loop start, if that one can no longer be reached) and follows
// every later word until that frame is mixed. A word that cannot be waited
// for starts the deck at once, as the plain signal does. A deck in the
// network session whose master keeps to it follows the session once started
// (linked_in_session.h).
void spoolwaveFrm::PlayLoopAt(const LoopStart& loopStart) {
    if (std::llabs(loopStart.atNs - monotonicNs()) > kFarthestLoopStartNs) {
        PlayLoop();
        return;
    }
    audio::tellLoopStart(channel, loopStart);
    if (sync != 1)
        return;
    const bool follow = m_network != nullptr && followsSessionWhenLinked(loopStart.passNs, m_network->tempo());
    if (!audio::armStart(channel, nullptr, follow ? m_network->bars() : nullptr)) {
        PlayLoop();
        return;
    }
    sync = 0;
}

}  // namespace spoolwave
