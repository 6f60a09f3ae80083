// Loads a whole file as a tape at the output rate.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "tape.h"

namespace spoolwave::audio {

// What another thread sees of a load and how it calls the load off.
struct LoadWatch {
    // Set by the watcher: the load gives up at its next block of frames.
    std::atomic<bool> cancelled{false};
    // Frames of the file decoded so far, and how many it holds (0 while
    // unknown, or when the file does not tell).
    std::atomic<std::int64_t> decoded{0};
    std::atomic<std::int64_t> expected{0};
};

// Tapes at least this long are decoded in two halves at once.
inline constexpr std::int64_t kSplitSeconds = 20;

// Decodes, resamples and converts; nullptr if the file is missing, empty,
// undecodable or yields no sound at all, or once `watch` calls it off.
// Prints nothing. `splitSeconds` is there for tests of the halves' seam on
// short files.
std::unique_ptr<Tape> loadTape(const char* path, int outputRate, LoadWatch* watch = nullptr,
                               std::int64_t splitSeconds = kSplitSeconds);

} // namespace spoolwave::audio
