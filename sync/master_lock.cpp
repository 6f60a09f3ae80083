/*
 * Holds an exclusive flock through an open descriptor, with fd_ at -1 while nothing is held.
 */
#include "master_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace spoolwave {

MasterLock::~MasterLock() { release(); }

bool MasterLock::acquire(const std::string& path) {
    // Any earlier lock goes first, so a failed acquire leaves the object holding none.
    release();
    if (path.empty())
        return false;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void MasterLock::release() {
    if (fd_ < 0)
        return;
    close(fd_);  // closing drops the flock
    fd_ = -1;
}

}  // namespace spoolwave
