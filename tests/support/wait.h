// Waiting for a condition with a deadline, while the caller's event loop (if any) runs.
#pragma once

#include <chrono>
#include <functional>

// Polls done() until it holds or the timeout passes; returns its last answer.
// Between polls it calls step() (by default a pause that grows from 2 to 10 ms).
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
             const std::function<void()>& step = {});
