/*
 * Picks the master's role by precedence: a request to lead beats following, and following beats
 * the peer count.
 */
#include "master_in_session.h"

namespace spoolwave {

MasterInSession masterInSession(std::size_t peers, bool following, bool leadAmongPeers) {
    if (leadAmongPeers)
        return MasterInSession::Lead;
    if (following)
        return MasterInSession::Keep;
    return peers == 0 ? MasterInSession::Lead : MasterInSession::Follow;
}

}  // namespace spoolwave
