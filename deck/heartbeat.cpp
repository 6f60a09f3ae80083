// The heartbeat: the 10 ms timer that drives the link from the tape's
// position and keeps the position slider, the transport word and a load's
// progress up to date.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "clock.h"
#include "loop_start_volume.h"
#include "loop_timing.h"
#include "spoolwaveFrm.h"
#include "sync_link.h"
#include "tolerances.h"

namespace spoolwave {

namespace {
// A loop start this near is the last a tick can signal before it.
constexpr std::int64_t kLastTickNs = 15'000'000;
}  // namespace

// The signal goes out on every tick at 99 %, and once in a pass too short
// for a tick to find it there. Before it, the decks that ask are told when
// the loop start they are to begin on is heard, as the master's callback
// published it, and told again whenever that moves.
void spoolwaveFrm::SignalSyncDecks(int shown) {
    const std::optional<LoopStart> next = audio::nextLoopStart(channel);
    const std::int64_t ahead = next ? next->atNs - monotonicNs() : INT64_MAX;
    const bool unsignalled = next && !(m_signalledLoopStart && sameLoopStart(*m_signalledLoopStart, *next));
    const bool signal = shown == 99 || (unsignalled && ahead < kLastTickNs);
    if (next && (signal || ahead <= kTellAheadNs))
        m_server->AdviseLoopStart(*next);
    if (signal) {
        m_server->Advise();
        if (next)
            m_signalledLoopStart = next;
    }
}

// Every 10 ms: first whether the sound server is still there; then the
// master's signal at 99 % (and what it tells of its loop start), a sync deck's
// drop at 30 % or once its master has gone, then the position display. The
// slider read at the start is the one the previous tick (or the performer)
// left there. A tape the signal started that passes 30 % between two ticks (a
// short one, or a late tick) has reached it all the same: otherwise a deck in
// once mode would hold its link, and show itself armed, for good. A tape that
// plays says so, whoever started it (its master's signal, or its callback on
// the loop start it was armed for).
void spoolwaveFrm::WxTimer1Timer(wxTimerEvent&) {
    CheckSoundServer();
    const int shown = TapeSlider->GetValue();
    const bool reached30 = shown == 30 || (sync == 0 && m_lastShown < 30 && shown > 30);
    m_lastShown = shown;
    if (m_client == nullptr) {
        if (m_server != nullptr)
            SignalSyncDecks(shown);
    } else if (reached30) {
        DropLink();
    } else if (!m_client->linked()) {
        // A master that went away (closed, killed, crashed) will neither
        // signal nor tell again: a start its last word armed would follow a
        // master that is gone, and the dead link would keep the deck from
        // the next master.
        DropLink();
        audio::disarmStart(channel);
    }
    if (m_network != nullptr)
        NetworkTick(reached30);

    const QWORD position = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    const QWORD length = BASS_ChannelGetLength(sam, BASS_POS_BYTE);
    // Unsigned 64-bit as the library counts, so a failed query (all bits set)
    // wraps to 0 %; an empty tape shows 0 rather than dividing by zero. The
    // slider's range bounds the low 32 bits, without asking the toolkit to.
    const QWORD percent = length == 0 ? 0 : position * 100 / length;
    TapeSlider->SetValue(std::clamp(static_cast<int>(static_cast<std::uint32_t>(percent)), 0, 100));

    if (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING)
        WxStatusBar1->showTransport("Playing");
    else if (TapeSlider->GetValue() == 0)
        WxStatusBar1->showTransport("Stopped");
    armLoopStartVolume(*this);
    ShowLoadProgress();
}

// Closes the link without stopping its advise loop first.
void spoolwaveFrm::DropLink() {
    delete m_client;
    m_client = nullptr;
    WxButton4->SetLabel("Sync");
}

}  // namespace spoolwave
