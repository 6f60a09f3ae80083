// The deck's place in a network session (Ableton Link): joined when the deck
// is started with --network-sync, never otherwise, since joining opens the
// sockets the session talks over. The session runs its own threads; this
// object is used from the GUI thread only, and never by the audio callback.
// Moments are CLOCK_MONOTONIC nanoseconds, as everywhere in the deck.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace spoolwave {

class NetworkSession {
public:
    NetworkSession();
    ~NetworkSession();
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    // The other peers in the session.
    std::size_t peers() const;
    double tempo() const;

    // Leads the session: `bpm` from now on, and a bar starting at loopStartNs
    // whose beat is a multiple of quantum (so on every peer the loop's start
    // is a bar, and the start of its own quantum).
    void lead(std::int64_t loopStartNs, double bpm, double quantum);

    struct Start {
        std::int64_t atNs = 0;     // the first moment at or after the asked one
        std::int64_t periodNs = 0; // the moments after it are this far apart
    };
    // The next moment at or after `fromNs` at which the session's beat is a
    // multiple of quantum.
    Start nextStart(std::int64_t fromNs, double quantum) const;

private:
    struct Link;
    std::unique_ptr<Link> link_;
};

}  // namespace spoolwave
