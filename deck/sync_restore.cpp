#include "sync_restore.h"

#include "spoolwaveFrm.h"

namespace spoolwave {
namespace {

constexpr int kRetryMs = 250;
// Long enough for a whole set's decks to come up on a busy machine.
constexpr int kTries = 80;

}  // namespace

SyncRestore::SyncRestore(spoolwaveFrm& frame) : frame_(frame), triesLeft_(kTries) {
    frame_.m_syncRole = true;
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tryOnce(); });
    timer_.Start(kRetryMs, wxTIMER_CONTINUOUS);
    tryOnce();
}

void SyncRestore::tryOnce() {
    --triesLeft_;
    if (frame_.ArmRestoredSync(triesLeft_ <= 0))
        timer_.Stop();
}

}  // namespace spoolwave
