// A tape loaded off the caller's thread: the file is decoded, and the tape's
// overview made, on a thread of the load's own, so that the deck's window
// stays free while a long file decodes and the tape that plays is not touched.
// The caller takes the new tape into the handle table on its own thread once
// the load has finished.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "handle_types.h"
#include "tape.h"
#include "tape_loader.h"
#include "tape_overview.h"

namespace spoolwave::audio {

class TapeLoad {
public:
    // Starts loading the file at `path` (UTF-8) at the output's rate.
    // `finished` runs on the loading thread once the tape (or the failure)
    // is ready, or at once on the caller's thread when no load can start (no
    // sound server); never once the load has been called off. It should only
    // hand over to the caller's thread.
    TapeLoad(std::string path, std::function<void()> finished);
    // Calls the load off and waits for its thread, which stops at its next
    // block of frames.
    ~TapeLoad();
    TapeLoad(const TapeLoad&) = delete;
    TapeLoad& operator=(const TapeLoad&) = delete;

    // Waits until the load is done; `finished` has then run.
    void wait();
    // Calls the load off without waiting: its thread stops at its next block.
    void callOff() { watch_.cancelled.store(true, std::memory_order_relaxed); }
    // The loading thread has nothing left to do (called off or not): the
    // load can be destroyed without waiting.
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    // `finished` has run (or is about to, on the loading thread).
    bool done() const { return done_.load(std::memory_order_acquire); }
    // How much of the file has been decoded, 0 to 99; none while the file
    // has not told its length.
    std::optional<int> percent() const;
    // After `finished`: the tape as a sample, its channel stopped at its
    // beginning, as BASS_SampleLoad makes it (flags BASS_SAMPLE_LOOP or 0);
    // 0 when the file could not be loaded or no handle is free.
    HSAMPLE takeSample(DWORD flags);
    // After `finished`: the tape's overview; empty when there is no tape.
    const TapeOverview& overview() const { return overview_; }

private:
    void run(std::string path, int rate);

    std::function<void()> finished_;
    LoadWatch watch_;
    std::unique_ptr<Tape> tape_;
    TapeOverview overview_;
    std::atomic<bool> done_{false};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

} // namespace spoolwave::audio
