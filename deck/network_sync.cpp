// Network sync: a playing master leads the network session with its loop, a
// deck armed with no local master starts on the session's bar, and the
// window shows the session. All of it on the GUI thread, from the heartbeat.
#include "network_sync.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "link_timing.h"
#include "loop_teller.h"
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
// A bar nearer than this is left for the next one: the stream (resumed from
// silence, its timing not yet fresh) could not reach it and would start a
// whole loop later, where a master's later word could no longer move it.
constexpr std::int64_t kPlaceLeastAheadNs = 100'000'000;
// A placed start follows the session's bar it waits for when that bar moves
// by at least kFollowAtLeastNs and at most kFollowNs (the master told its
// loop again: its server skipped it for a cycle); never to another bar.
constexpr std::int64_t kFollowNs = 20'000'000;
constexpr std::int64_t kFollowAtLeastNs = 50'000;

// The loop a master last told the session of, and when to tell it again.
std::optional<audio::LoopStartTime> toldLoop;
LoopTeller teller;

void tell(NetworkSession& session, const audio::LoopStartTime& loop, bool settled) {
    const auto bars = loopInBars(loop.passNs);
    if (!bars)
        return;
    session.lead(loop.atNs, bars->bpm, bars->bars * kBeatsPerBar);
    toldLoop = loop;
    teller.told(settled);
    ++networkActivity().leads;
}

void leadSession(NetworkSession& session) {
    const auto loop = audio::nextLoopStart(channel);
    if (!loop || !loop->looping)
        return;
    const auto offset = toldLoop ? loopOffsetNs(toldLoop->atNs, toldLoop->passNs, loop->atNs, loop->passNs)
                                 : std::nullopt;
    if (!offset) {
        tell(session, *loop, false);
        return;
    }
    if (const auto moved = teller.tick(*offset))
        tell(session, {toldLoop->atNs + *moved, toldLoop->passNs, true, std::nullopt}, true);
}

// The beats between the bars an armed deck may start on: under a master's
// loop, its start or a part of it that is whole. None without a tape.
std::optional<double> deckQuantum(const NetworkSession& session) {
    const auto pass = audio::passNs(channel);
    if (!pass)
        return std::nullopt;
    return startQuantum(loopBeats(*pass, session.tempo()));
}

// Where the session's bar a start still waits for (at placedNs) lies now,
// when it has moved by a little; none when it has not, or has passed.
std::optional<std::int64_t> movedBar(const NetworkSession& session, std::int64_t placedNs, double quantum) {
    if (placedNs < audio::monotonicNs())
        return std::nullopt;
    const std::int64_t again = session.nextStart(placedNs - kFollowNs, quantum).atNs;
    const std::int64_t moved = std::llabs(again - placedNs);
    if (moved < kFollowAtLeastNs || moved > kFollowNs)
        return std::nullopt;
    return again;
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

void spoolwaveFrm::NetworkTick(bool reached30) {
    if (m_server != nullptr)
        leadSession(*m_network);
    else
        toldLoop.reset();  // a deck made master again tells its loop afresh

    if (m_sessionArmed) {
        if (reached30) {
            DisarmForSession();
        } else if (const auto quantum = deckQuantum(*m_network); quantum && sync == 1) {
            // The first bar whose beat is a multiple of the deck's own loop.
            const NetworkSession::Start start =
                m_network->nextStart(audio::monotonicNs() + kPlaceLeastAheadNs, *quantum);
            if (start.atNs - audio::monotonicNs() <= kPlaceAheadNs) {
                PlayLoopAt(LinkTiming{start.atNs, start.periodNs, std::nullopt});
                ++networkActivity().starts;
            }
        } else if (quantum && m_placedLoopStart && !m_placedLoopStart->serverFrame) {
            // Placed on the session's bar: it follows the master's later word.
            if (const auto bar = movedBar(*m_network, m_placedLoopStart->atNs, *quantum);
                bar && audio::moveWaitingStart(channel, *bar, std::nullopt))
                m_placedLoopStart->atNs = *bar;
        }
    }

    const wxString text = sessionText(*m_network);
    if (NetworkText->GetLabel() != text)
        NetworkText->SetLabel(text);
}

}  // namespace spoolwave
