#include "master_in_session.h"

#include <gtest/gtest.h>

namespace spoolwave {
namespace {

// Alone it leads; among peers it follows and never leads again with that
// tape, even once the peers have gone (a moment alone on a busy network must
// not pull the session's tempo back to its own). Asked to lead, it leads
// whoever is there.
TEST(MasterInSession, LeadsAloneOrWhenAskedAndFollowsOnceAmongPeers) {
    const struct {
        std::size_t peers;
        bool following;
        bool asked;
        MasterInSession does;
    } cases[] = {
        {0, false, false, MasterInSession::Lead},
        {1, false, false, MasterInSession::Follow},
        {3, false, false, MasterInSession::Follow},
        {1, true, false, MasterInSession::Keep},
        {0, true, false, MasterInSession::Keep},
        {0, false, true, MasterInSession::Lead},
        {3, false, true, MasterInSession::Lead},
        {1, true, true, MasterInSession::Lead},
    };
    for (const auto& c : cases)
        EXPECT_EQ(masterInSession(c.peers, c.following, c.asked), c.does)
            << c.peers << " peers, following " << c.following << ", asked " << c.asked;
}

}  // namespace
}  // namespace spoolwave
