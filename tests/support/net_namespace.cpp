/*
 * Sets up test networks by running ip(8) through the shell, and lends the result to a thread. The
 * constructor and joinTo() pass their commands to run(), which keeps the first failure in error_,
 * so one failed step leaves ok() false from then on.
 */
#include "net_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {
std::atomic<int> made{0};
}  // namespace

// The pid separates test processes and the counter separates objects within one: in process 4242
// the first is spoolwave-test-4242-0, the next ends in -1.
NetNamespace::NetNamespace()
    : name_("spoolwave-test-" + std::to_string(getpid()) + "-" + std::to_string(made++)) {
    if (!run("ip netns add " + name_))
        return;
    // Set before the loopback steps, so that a namespace whose setup stops halfway is still
    // deleted.
    made_ = true;
    if (!run("ip -n " + name_ + " link set lo up multicast on") ||
        !run("ip -n " + name_ + " route add 224.0.0.0/4 dev lo"))
        return;
}

NetNamespace::~NetNamespace() {
    if (made_)
        std::system(("ip netns del " + name_ + " 2>/dev/null").c_str());
}

bool NetNamespace::joinTo(NetNamespace& other, int subnet) {
    const std::string here = name_;
    const std::string there = other.name_;
    const std::string prefix = "10.213." + std::to_string(subnet) + ".";
    // Interface names are short; the pair lives only in the two namespaces.
    const std::string a = "swa" + std::to_string(subnet);
    const std::string b = "swb" + std::to_string(subnet);
    // The chain stops at the first failure. Routes are replaced, not added, because the
    // constructor has already routed this range over lo.
    return run("ip -n " + here + " link add " + a + " type veth peer name " + b + " netns " + there) &&
           run("ip -n " + here + " addr add " + prefix + "1/24 dev " + a) &&
           run("ip -n " + there + " addr add " + prefix + "2/24 dev " + b) &&
           run("ip -n " + here + " link set " + a + " up multicast on") &&
           run("ip -n " + there + " link set " + b + " up multicast on") &&
           run("ip -n " + here + " route replace 224.0.0.0/4 dev " + a) &&
           run("ip -n " + there + " route replace 224.0.0.0/4 dev " + b);
}

bool NetNamespace::runInside(const std::function<void()>& work) {
    bool entered = false;
    // setns() moves only the calling thread, so the caller stays in its own namespace. The join
    // keeps the captured references valid until work has ended.
    std::thread([&] {
        const int fd = open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
        entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0)
            close(fd);
        if (entered)
            work();
    }).join();
    if (!entered && error_.empty())
        error_ = "cannot enter network namespace " + name_;
    return entered;
}

bool NetNamespace::run(const std::string& command) {
    if (std::system((command + " 2>/dev/null").c_str()) == 0)
        return true;
    if (error_.empty())
        error_ = "'" + command + "' failed" + (geteuid() != 0 ? " (network namespaces need root)" : "");
    return false;
}
