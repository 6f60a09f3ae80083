// Network sync: a playing master alone in the network session leads it with
// its loop and among peers follows it (master_in_session.h), a deck armed
// with no local master starts on the session's bar, and the
// window shows the session. With start/stop sync, an armed deck waits for
// the session to play, the session's stop stops the decks that follow it,
// and the deck's own Play and Stop start and stop the session. The heartbeat
// leads and arms; where an armed deck's first frame falls is the audio
// callback's to decide, from the session it reads itself.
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
    if (!session.enabled())
        return "Link: off";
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
    m_startedBySession = false;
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

// L: Link off and on again, for a deck that joined the session at start; a
// deck without --network-sync opens no socket for it.
void spoolwaveFrm::ToggleNetworkLink() {
    if (m_network != nullptr)
        m_network->enable(!m_network->enabled());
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
                m_startedBySession = m_network->startStopSync();
                ++networkActivity().starts;
            }
        }
    }
    FollowSessionStop();

    const wxString text = sessionText(*m_network);
    if (NetworkText->GetLabel() != text)
        NetworkText->SetLabel(text);
}

// A deck armed for the session leaves its start to the session's play; the
// callback places it on its bar once the session plays.
bool spoolwaveFrm::PlayWithSession() {
    if (m_network == nullptr || !m_network->startStopSync() || !m_sessionArmed || sync != 1)
        return false;
    TellSessionPlaying();
    return true;
}

void spoolwaveFrm::TellSessionPlaying() {
    if (m_network == nullptr || !m_network->startStopSync())
        return;
    m_network->tellPlaying(true);
    m_sessionPlaying = true;
}

// The other peers stop, and a deck armed for the session (started by it or
// still waiting) is armed again, for the session's next play: its Stop called
// off the start it had.
void spoolwaveFrm::TellSessionStopped() {
    if (m_network == nullptr || !m_network->startStopSync())
        return;
    m_network->tellPlaying(false);
    m_sessionPlaying = false;
    if ((m_sessionArmed || m_startedBySession) && m_client == nullptr && m_server == nullptr)
        ArmForSession();
}

// Only a stop the deck did not make itself: its own was seen as it told it.
// A deck the session started waits, armed, for its next play; a master that
// follows the session is only stopped. Neither tells the session anything.
void spoolwaveFrm::FollowSessionStop() {
    if (!m_network->startStopSync())
        return;
    const bool playing = m_network->playing();
    const bool stopped = m_sessionPlaying && !playing;
    m_sessionPlaying = playing;
    if (!stopped)
        return;
    if (m_startedBySession && m_client == nullptr && m_server == nullptr) {
        StopTape();
        ArmForSession();
    } else if (m_server != nullptr && m_sessionFollowChannel == channel) {
        StopTape();
        m_sessionFollowChannel.reset();
    }
}

}  // namespace spoolwave
