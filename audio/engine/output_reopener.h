// Opens an output again while its sound server is away, on a thread of its
// own: opening a PulseAudio context may take most of a second, which the
// deck's window must not wait for. It tries every `every` until an output
// opens, then holds it (opened, not started) for the caller to take.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "output.h"

namespace spoolwave::audio {

class OutputReopener {
public:
    // `open` returns an opened output, or null while the server is away.
    using Open = std::function<std::unique_ptr<Output>()>;
    OutputReopener(Open open, std::chrono::milliseconds every);
    // Stops trying (after a try under way, which is bounded) and ends the thread.
    ~OutputReopener();
    OutputReopener(const OutputReopener&) = delete;
    OutputReopener& operator=(const OutputReopener&) = delete;

    // The output that opened, once one has; null before.
    std::unique_ptr<Output> take();

private:
    void run();

    Open open_;
    std::chrono::milliseconds every_;
    std::mutex lock_;
    std::condition_variable stopping_;
    bool stop_ = false;
    std::unique_ptr<Output> opened_;
    std::thread thread_;
};

} // namespace spoolwave::audio
