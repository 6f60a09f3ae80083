// The deck's place in a network session (Ableton Link): joined when the deck
// is started with --network-sync, never otherwise, since joining opens the
// sockets the session talks over. The session runs its own threads. The deck
// leads and shows it from the GUI thread; a start armed to it is placed by the
// audio callback, which reads the session as Link asks audio code to (its
// audio session state, captured in the callback). Moments are CLOCK_MONOTONIC
// nanoseconds, as everywhere in the deck.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "loop_start.h"
#include "start_source.h"

namespace spoolwave {

class NetworkSession {
public:
    // startStopSync: the session's play and stop start and stop the decks
    // that follow it, and a deck's own play and stop are the session's.
    explicit NetworkSession(bool startStopSync);
    ~NetworkSession();
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    // Link on or off while the deck runs: off, the deck keeps the session's
    // timeline to itself and talks to no peer; on again, it joins whatever
    // session it finds. Joined from the start.
    void enable(bool on);
    bool enabled() const;

    // The other peers in the session.
    std::size_t peers() const;
    double tempo() const;

    // Leads the session: `bpm` from now on, and a bar starting at loopStartNs
    // whose beat is a multiple of quantum (so on every peer the loop's start
    // is a bar, and the start of its own quantum).
    void lead(std::int64_t loopStartNs, double bpm, double quantum);

    // The first moment at or after `fromNs` at which the session's beat is a
    // multiple of quantum; passNs is the quantum's length. GUI thread.
    LoopStart nextStart(std::int64_t fromNs, double quantum) const;

    // Start/stop sync (GUI thread): whether it is on, whether the session
    // plays, and the deck's own play or stop told to the other peers.
    bool startStopSync() const;
    bool playing() const;
    void tellPlaying(bool playing);

    // The session as a source of loop starts for the audio callback: the bars
    // whose beat is a multiple of the armed deck's own loop in beats, while
    // the session plays if start/stop sync is on (session_start.h). It lives
    // as long as anyone holds it, the session closed or not.
    std::shared_ptr<const StartSource> bars() const;

private:
    class Link;
    std::shared_ptr<Link> link_;
};

}  // namespace spoolwave
