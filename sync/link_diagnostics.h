// What the link lets tests, the test driver and benchmarks see of it; the deck
// itself acts on none of this. GUI thread only.
#pragma once

#include <cstddef>

#include "loop_start.h"

namespace spoolwave {

class MyServer;

// Signals that crossed this process's links since it started.
struct LinkActivity {
    long signalsReceived = 0;  // by a sync deck
    long signalsSent = 0;      // by a master
    long wordsTold = 0;        // a master's words on its loop start that went out
    LoopStart lastWordTold;
};

LinkActivity& linkActivity();

// The links a master holds: sync decks whose handshake the gate passed on and
// whose peer has not gone yet.
std::size_t linkCount(const MyServer& server);

}  // namespace spoolwave
