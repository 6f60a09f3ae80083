// LinkHut, the network session's own example peer, in a terminal of its own
// (a private tmux server) whose screen is read. It plays through the JACK
// server JACK_DEFAULT_SERVER names, in a network namespace of the caller's.
#pragma once

#include <string>
#include <vector>

#include "net_namespace.h"

class LinkHutScreen {
public:
    LinkHutScreen(const NetNamespace& ns, const std::string& socket);
    ~LinkHutScreen();
    LinkHutScreen(const LinkHutScreen&) = delete;
    LinkHutScreen& operator=(const LinkHutScreen&) = delete;

    // Waits for it to come up, turns its Link on (it starts with Link off)
    // and, when asked, its start/stop sync too. False with what failed in `why`.
    bool join(bool sharesPlay, std::string& why);

    void press(const std::string& key);

    // Its start/stop sync on, and whether it plays, as its status row shows them.
    bool sharesPlay();
    bool plays();
    // Its tempo as shown; 0 before it shows one.
    double tempo();

    // The words of its status row: enabled, peers, quantum, start-stop sync, tempo, beats.
    std::vector<std::string> status();

private:
    void run(const std::string& command);
    std::string socket_;
};
