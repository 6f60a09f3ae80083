#include "wait.h"

#include <algorithm>
#include <thread>

// The pause grows from 2 ms to 10 ms: a condition that holds soon is seen
// soon, and a long wait polls (often a child process or a deck's answer)
// only a hundred times a second, which on a busy machine would otherwise
// take the CPU the awaited work needs.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
             const std::function<void()>& step) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::chrono::milliseconds pause{2};
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        if (step) {
            step();
        } else {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
        }
    }
    return true;
}
