// A single writer publishes a group of values; readers retry until they saw
// one whole publication. The writer never waits, so the audio callback can
// publish while the caller's thread reads.
#pragma once

#include <atomic>
#include <cstdint>

namespace spoolwave::audio {

class SeqLock {
public:
    void beginWrite_RT() {
        seq_.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    void endWrite_RT() { seq_.fetch_add(1, std::memory_order_release); }

    template <typename Read>
    void read(Read&& readValues) const {
        for (;;) {
            const std::uint64_t before = seq_.load(std::memory_order_acquire);
            if (before % 2 == 0) {
                readValues();
                std::atomic_thread_fence(std::memory_order_acquire);
                if (seq_.load(std::memory_order_relaxed) == before)
                    return;
            }
        }
    }

private:
    std::atomic<std::uint64_t> seq_{0};
};

} // namespace spoolwave::audio
