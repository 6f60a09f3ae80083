/*
 * The first object points descriptor 2 at /dev/null and keeps a duplicate of the real one; the
 * last object to go puts it back. The lock covers both the count and the switch.
 */
#include "quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace spoolwave::audio {

namespace {

std::mutex quietLock;
int quietCount = 0;  // QuietStderr objects alive
int savedStderr = -1; // the real stderr while they are

} // namespace

QuietStderr::QuietStderr() {
    const std::lock_guard lock(quietLock);
    if (quietCount++ > 0)
        return;
    std::fflush(stderr);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // savedStderr stays -1, which tells the destructor there is nothing to restore.
    if (nowhere < 0)
        return;
    savedStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (savedStderr >= 0)
        ::dup2(nowhere, STDERR_FILENO);
    ::close(nowhere);
}

QuietStderr::~QuietStderr() {
    const std::lock_guard lock(quietLock);
    if (--quietCount > 0 || savedStderr < 0)
        return;
    std::fflush(stderr);
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    savedStderr = -1;
}

} // namespace spoolwave::audio
