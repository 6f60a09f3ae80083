#include "master_in_session.h"

#include <gtest/gtest.h>

namespace spoolwave {
namespace {

// Alone it leads; among peers it follows and never leads again with that
// tape, even once the peers have gone (a moment alone on a busy network must
// not pull the session's tempo back to its own).
TEST(MasterInSession, LeadsOnlyAloneAndFollowsOnceAmongPeers) {
    const struct {
        std::size_t peers;
        bool following;
        MasterInSession does;
    } cases[] = {
        {0, false, MasterInSession::Lead},
        {1, false, MasterInSession::Follow},
        {3, false, MasterInSession::Follow},
        {1, true, MasterInSession::Keep},
        {0, true, MasterInSession::Keep},
    };
    for (const auto& c : cases)
        EXPECT_EQ(masterInSession(c.peers, c.following), c.does) << c.peers << " peers, following " << c.following;
}

}  // namespace
}  // namespace spoolwave
