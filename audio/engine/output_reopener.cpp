#include "output_reopener.h"

namespace spoolwave::audio {

OutputReopener::OutputReopener(Open open, std::chrono::milliseconds every)
    : open_(std::move(open)), every_(every), thread_(&OutputReopener::run, this) {}

OutputReopener::~OutputReopener() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    stopping_.notify_all();
    thread_.join();
}

std::unique_ptr<Output> OutputReopener::take() {
    const std::lock_guard<std::mutex> hold(lock_);
    return std::move(opened_);
}

// The first try waits too: a server that has just gone is not back at once.
void OutputReopener::run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_.wait_for(hold, every_, [this] { return stop_; })) {
        hold.unlock();
        std::unique_ptr<Output> output = open_();
        hold.lock();
        if (output != nullptr) {
            opened_ = std::move(output);
            return;
        }
    }
}

} // namespace spoolwave::audio
