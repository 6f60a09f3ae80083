// Makes the master role exclusive among this user's decks: the toolkit would
// silently take over a live master's socket, so a master first takes this lock.
#pragma once

#include <string>

namespace spoolwave {

class MasterLock {
public:
    MasterLock() = default;
    ~MasterLock();
    MasterLock(const MasterLock&) = delete;
    MasterLock& operator=(const MasterLock&) = delete;

    // Takes the lock without waiting; false if another deck holds it or the file cannot be had.
    bool acquire(const std::string& path);
    void release();

private:
    int fd_ = -1;
};

}  // namespace spoolwave
