/*
 * Keeps one process-wide set of link counters and reads a server's connection count.
 */
#include "link_diagnostics.h"

#include "MyServer.h"

namespace spoolwave {

LinkActivity& linkActivity() {
    static LinkActivity activity;
    return activity;
}

std::size_t linkCount(const MyServer& server) { return server.m_connections.size(); }

}  // namespace spoolwave
