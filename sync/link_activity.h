// Counts of what crossed this deck's links, for a status read-out: signals
// received by a sync deck and signals sent by a master. GUI thread only.
#pragma once

namespace spoolwave {

struct LinkActivity {
    long signalsReceived = 0;
    long signalsSent = 0;
};

LinkActivity& linkActivity();

}  // namespace spoolwave
