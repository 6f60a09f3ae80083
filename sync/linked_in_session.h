// Whether a deck its local master starts then follows the network session
// too. A master whose loop keeps to the session's beats (it leads the session,
// or its tape follows it) is heard at the session's tempo, so a linked deck
// that played at its own would drift from it: it follows the session from
// the phase it starts at instead. A master whose loop does not fit the
// session plays apart from it, and the linked deck plays at its own speed.
#pragma once

#include <cstdint>

namespace spoolwave {

// `masterPassNs`: the master's pass as heard, from its word on its loop
// start; `sessionBpm`: the session's tempo.
bool followsSessionWhenLinked(std::int64_t masterPassNs, double sessionBpm);

}  // namespace spoolwave
