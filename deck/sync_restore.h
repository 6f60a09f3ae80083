// A sync deck of a restored set arms again once its master answers: the decks
// of a set come back in any order, so it tries at once and then every quarter
// of a second for a while, as the Sync key would, and stops as soon as it is
// armed or the performer takes the link in hand.
#pragma once

#include <wx/timer.h>

namespace spoolwave {

class spoolwaveFrm;

class SyncRestore {
public:
    explicit SyncRestore(spoolwaveFrm& frame);
    SyncRestore(const SyncRestore&) = delete;
    SyncRestore& operator=(const SyncRestore&) = delete;

    bool trying() const { return timer_.IsRunning(); }

private:
    void tryOnce();

    spoolwaveFrm& frame_;
    wxTimer timer_;
    int triesLeft_;
};

}  // namespace spoolwave
