// A network namespace of the test's own, so that a deck in the network
// session talks only to the test's other decks and never on the machine's
// real interfaces. Made with ip(8) and removed when the object goes; a test
// that cannot make one fails with the reason rather than using the real network.
#pragma once

#include <functional>
#include <string>
#include <vector>

class NetNamespace {
public:
    // Loopback up with multicast, and the multicast range routed over it.
    NetNamespace();
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    bool ok() const { return error_.empty(); }
    // Why the namespace could not be made (with the command that failed).
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }
    // The words that run a program inside it: prefix its argv with them.
    std::vector<std::string> exec() const { return {"/usr/sbin/ip", "netns", "exec", name_}; }
    // Runs work on a thread of its own that has entered the namespace: the
    // sockets work makes belong to it, whichever thread uses them later.
    // False, with the reason in error(), if the thread could not enter it.
    bool runInside(const std::function<void()>& work);

    // Joins two namespaces with a veth pair (a virtual cable), 10.213.<subnet>.1
    // on this side and .2 on the other; the multicast range is routed over it
    // instead of loopback. False, with the reason in error(), if it failed.
    bool joinTo(NetNamespace& other, int subnet);

private:
    bool run(const std::string& command);
    std::string name_;
    std::string error_;
    bool made_ = false;
};
