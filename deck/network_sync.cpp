// Network sync: a playing master alone in the network session leads it with
// its loop and among peers follows it (master_in_session.h), a deck armed
// with no local master starts on the session's bar, and the
// window shows the session. The heartbeat leads and arms; where an armed
// deck's first frame falls is the audio callback's to decide, from the
// session it reads itself.
#include "network_sync.h"

#include <optional>

#include "loop_timing.h"
#include "master_in_session.h"
#include "network_session.h"
#include "network_tempo.h"
#include "spoolwaveFrm.h"

namespace spoolwave {

namespace {

wxString sessionText(const NetworkSession& session) {
    const std::size_t peers = session.peers();
    return wxString::Format("Link: %zu %s, %.1f BPM", peers, peers == 1 ? "peer" : "peers", session.tempo());
}

}  // namespace

NetworkActivity& networkActivity() {
    static NetworkActivity activity;
    return activity;
}

// A master alone tells the session of its loop when it has told none yet, and
// again when its loop has moved (loop_teller.h). Among peers its tape follows
// the session instead, and tells it nothing, unless the performer asked it to
// lead (--network-lead).
void spoolwaveFrm::LeadSession() {
    const auto loop = audio::nextLoopStart(channel);
    if (!loop || loop->passNs <= 0)
        return;
    switch (masterInSession(m_network->peers(), m_sessionFollowChannel == channel, m_networkLead)) {
    case MasterInSession::Keep:
        return;
    case MasterInSession::Follow:
        if (audio::followSession(channel, m_network->bars())) {
            m_sessionFollowChannel = channel;
            m_toldSession.reset();
            ++networkActivity().follows;
        }
        return;
    case MasterInSession::Lead:
        break;
    }
    const auto offset = m_toldSession ? loopOffsetNs(m_toldSession->atNs, m_toldSession->passNs, loop->atNs,
                                                     loop->passNs)
                                      : std::nullopt;
    std::optional<LoopStart> tell;
    bool settled = false;
    if (!offset) {
        tell = *loop;
    } else if (const auto moved = m_sessionTeller.tick(*offset)) {
        tell = LoopStart{m_toldSession->atNs + *moved, m_toldSession->passNs, std::nullopt};
        settled = true;
    }
    if (!tell)
        return;
    const auto bars = loopInBars(tell->passNs);
    if (!bars)
        return;
    m_network->lead(tell->atNs, bars->bpm, bars->bars * kBeatsPerBar);
    m_toldSession = tell;
    m_sessionTeller.told(settled);
    ++networkActivity().leads;
}

// The deck's tape starts on the session's next bar whose beat is a multiple
// of its own loop, as the callback finds it; a tape loaded meanwhile is armed
// in its turn.
void spoolwaveFrm::ArmForSession() {
    m_sessionArmed = true;
    WxButton4->SetLabel("...");
    sync = 1;
    m_sessionArmedChannel.reset();
    ArmTapeForSession();
}

void spoolwaveFrm::ArmTapeForSession() {
    if (m_sessionArmedChannel != channel && audio::armStart(channel, m_network->bars()))
        m_sessionArmedChannel = channel;
}

void spoolwaveFrm::DisarmForSession() {
    m_sessionArmed = false;
    WxButton4->SetLabel("Sync");
    if (sync == 1)
        audio::disarmStart(channel);
}

void spoolwaveFrm::NetworkTick(bool reached30) {
    if (m_server != nullptr)
        LeadSession();
    else
        m_toldSession.reset();  // a deck made master again tells its loop afresh

    if (m_sessionArmed) {
        if (reached30) {
            DisarmForSession();
        } else if (sync == 1) {
            ArmTapeForSession();
            if (m_sessionArmedChannel == channel && !audio::startWaiting(channel)) {
                sync = 0;
                ++networkActivity().starts;
            }
        }
    }

    const wxString text = sessionText(*m_network);
    if (NetworkText->GetLabel() != text)
        NetworkText->SetLabel(text);
}

}  // namespace spoolwave
