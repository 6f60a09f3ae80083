/*
 * Builds the link's file paths from a service name. Each public path function goes through
 * pathFor, which checks the name, gets the private directory and appends a suffix. A failure on
 * the way comes out as an empty string, which callers must test for. Nothing is cached, so each
 * call checks the directory again.
 */
#include "link_address.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace spoolwave {
namespace {

// A directory that is ours alone: no symlink, owned by us, no access for anyone else.
bool isPrivateDirectory(const std::string& path) {
    struct stat st {};
    // lstat reports a symlink as itself, so one fails S_ISDIR even if its target would pass. Mode
    // 0750 fails too, as 0750 & 077 leaves 050.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

bool makePrivateDirectory(const std::string& path) {
    // EEXIST is not a failure, since an earlier run may have made the directory; the check below
    // decides whether it will do.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateDirectory(path);
}

std::string runtimeDirectory() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/' && isPrivateDirectory(xdg))
        return xdg;
    const std::string system = "/run/user/" + std::to_string(getuid());
    if (isPrivateDirectory(system))
        return system;
    return {};
}

// Refusing '/' and '.' keeps a name inside the directory and stops a service called "x.lock" from
// sharing a path with the lock of "x".
bool isPlainName(const std::string& name) {
    if (name.empty() || name.size() > 32)
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return false;
    return true;
}

std::string pathFor(const std::string& service, const char* suffix) {
    if (!isPlainName(service))
        return {};
    const std::string dir = linkDirectory();
    if (dir.empty())
        return {};
    std::string path = dir + "/" + service + suffix;
    // The >= leaves room for the terminating NUL; a longer path would be cut short when copied
    // into a socket address.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
        return {};
    return path;
}

}  // namespace

std::string linkDirectory() {
    const std::string runtime = runtimeDirectory();
    const std::string dir = runtime.empty() ? "/tmp/spoolwave-" + std::to_string(getuid())
                                            : runtime + "/spoolwave";
    return makePrivateDirectory(dir) ? dir : std::string{};
}

std::string linkSocketPath(const std::string& service) { return pathFor(service, ""); }
std::string linkToolkitPath(const std::string& service) { return pathFor(service, ".toolkit"); }
std::string linkLockPath(const std::string& service) { return pathFor(service, ".lock"); }

}  // namespace spoolwave
