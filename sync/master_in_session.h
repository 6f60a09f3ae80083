// What a playing master deck does in the network session: it joins, it does
// not force. Alone it leads (the session takes its loop's tempo and bar);
// among peers its tape follows the session's tempo and bars, so a tempo
// another peer set is never pulled back, and a tape loaded among peers
// changes nothing of the session. A tape that follows keeps following, alone
// or not: the session's tempo is then the one the others may come back to.
// A performer who asks the deck to lead (--network-lead) has it lead among
// peers too, as a master alone does.
#pragma once

#include <cstddef>

namespace spoolwave {

enum class MasterInSession {
    Lead,    // tell the session of its loop (when it has not, or its loop moved)
    Follow,  // its tape starts following the session
    Keep,    // its tape follows already
};

// `peers`: the others in the session; `following`: its tape follows already;
// `leadAmongPeers`: the performer asked it to lead.
MasterInSession masterInSession(std::size_t peers, bool following, bool leadAmongPeers);

}  // namespace spoolwave
