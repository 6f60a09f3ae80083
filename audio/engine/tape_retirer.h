// Frees tapes on a thread of its own. Giving back a long tape's memory takes
// tens of milliseconds (a 20-minute tape is 200 MB), which the deck's window
// must not wait for when a new tape replaces it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tape.h"

namespace spoolwave::audio {

class TapeRetirer {
public:
    TapeRetirer() = default;
    // Frees what is still waiting, then ends the thread.
    ~TapeRetirer();
    TapeRetirer(const TapeRetirer&) = delete;
    TapeRetirer& operator=(const TapeRetirer&) = delete;

    // The tape is freed soon, off the caller's thread (on it, if no thread
    // can be started). Not for the audio callback: it takes a lock.
    void retire(std::unique_ptr<Tape> tape);

private:
    void run();

    std::mutex lock_;
    std::condition_variable waiting_;
    std::vector<std::unique_ptr<Tape>> tapes_;
    bool ending_ = false;
    std::thread thread_; // started with the first tape
};

} // namespace spoolwave::audio
