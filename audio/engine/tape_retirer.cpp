/*
 * Tapes handed in gather in a list under the lock, and a worker swaps the whole list out and
 * destroys it with the lock released. A caller therefore waits at most for brief list work or the
 * first thread start, not for memory being given back.
 */
#include "tape_retirer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <system_error>

namespace spoolwave::audio {

namespace {

// As the loading threads: under contention it gives way to the deck's others.
constexpr int kRetirerNice = 10;

} // namespace

TapeRetirer::~TapeRetirer() {
    {
        const std::lock_guard hold(lock_);
        ending_ = true;
    }
    waiting_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void TapeRetirer::retire(std::unique_ptr<Tape> tape) {
    if (tape == nullptr)
        return;
    {
        const std::lock_guard hold(lock_);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread(&TapeRetirer::run, this);
            } catch (const std::system_error&) {
                // `thread_` stays unjoinable, so the next tape tries again to start it.
                return; // the tape is freed here, on the caller's thread
            }
        }
        tapes_.push_back(std::move(tape));
    }
    waiting_.notify_one();
}

void TapeRetirer::run() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kRetirerNice);
    std::unique_lock hold(lock_);
    for (;;) {
        waiting_.wait(hold, [this] { return ending_ || !tapes_.empty(); });
        std::vector<std::unique_ptr<Tape>> freeing;
        freeing.swap(tapes_);
        // Ending alone is not enough to leave: tapes taken in this pass are freed first, and the
        // next pass finds the list empty.
        if (freeing.empty() && ending_)
            return;
        hold.unlock();
        freeing.clear();
        hold.lock();
    }
}

} // namespace spoolwave::audio
