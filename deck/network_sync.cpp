// Network sync: a playing master leads the network session with its loop, a
// deck armed with no local master starts on the session's bar, and the
// window shows the session. All of it on the GUI thread, from the heartbeat.
#include "network_sync.h"

#include <cstdint>
#include <optional>

#include "link_timing.h"
#include "loop_timing.h"
#include "network_session.h"
#include "network_tempo.h"
#include "spoolwaveFrm.h"
#include "stream_timing.h"

namespace spoolwave {

namespace {

// An armed deck places its start this far ahead, as a local master tells its
// sync decks: room for any deck's stream, and for a late tick or two.
constexpr std::int64_t kPlaceAheadNs = 500'000'000;
// A master's loop starts further than this from those it told the session of,
// for this many ticks in a row, are told again: a pause, a seek, another tape,
// or the sound card's drift, but not the scatter of a busy sound server's
// timing, which comes and goes.
constexpr std::int64_t kLoopMovedNs = 2'000'000;
constexpr int kMovedTicks = 10;

// The loop a master last told the session of, and the ticks since it moved.
std::optional<audio::LoopStartTime> toldLoop;
int movedTicks = 0;

void leadSession(NetworkSession& session) {
    const auto loop = audio::nextLoopStart(channel);
    if (!loop || !loop->looping)
        return;
    if (toldLoop) {
        if (!loopMoved(toldLoop->atNs, toldLoop->passNs, loop->atNs, loop->passNs, kLoopMovedNs)) {
            movedTicks = 0;
            return;
        }
        if (++movedTicks < kMovedTicks)
            return;
    }
    movedTicks = 0;
    const auto bars = loopInBars(loop->passNs);
    if (!bars)
        return;
    session.lead(loop->atNs, bars->bpm, bars->bars * kBeatsPerBar);
    toldLoop = *loop;
    ++networkActivity().leads;
}

wxString sessionText(const NetworkSession& session) {
    const std::size_t peers = session.peers();
    return wxString::Format("Link: %zu %s, %.1f BPM", peers, peers == 1 ? "peer" : "peers", session.tempo());
}

}  // namespace

NetworkActivity& networkActivity() {
    static NetworkActivity activity;
    return activity;
}

void spoolwaveFrm::ArmForSession() {
    m_sessionArmed = true;
    WxButton4->SetLabel("...");
    sync = 1;
}

void spoolwaveFrm::DisarmForSession() {
    m_sessionArmed = false;
    WxButton4->SetLabel("Sync");
}

void spoolwaveFrm::NetworkTick(int shown) {
    if (m_server != nullptr)
        leadSession(*m_network);
    else
        toldLoop.reset();  // a deck made master again tells its loop afresh

    if (m_sessionArmed) {
        if (shown == 30) {
            DisarmForSession();
        } else if (sync == 1) {
            // The first bar whose beat is a multiple of the deck's own loop:
            // under a master's loop, its start or a part of it that is whole.
            if (const auto pass = audio::passNs(channel)) {
                const double quantum = startQuantum(loopBeats(*pass, m_network->tempo()));
                const NetworkSession::Start start = m_network->nextStart(audio::monotonicNs(), quantum);
                if (start.atNs - audio::monotonicNs() <= kPlaceAheadNs) {
                    PlayLoopAt(LinkTiming{start.atNs, start.periodNs});
                    ++networkActivity().starts;
                }
            }
        }
    }

    const wxString text = sessionText(*m_network);
    if (NetworkText->GetLabel() != text)
        NetworkText->SetLabel(text);
}

}  // namespace spoolwave
