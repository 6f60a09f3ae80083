/*
 * SIGTERM and SIGUSR1 become the bytes T and S in a pipe, so that locking and calling functions
 * happen on an ordinary thread and not inside a signal handler. handleDeckSignals sets up the
 * pipe, the handler and the thread running serve(). guiReady later stores the two functions that
 * serve() posts to the GUI thread, with handlersMutex guarding them.
 */
#include "deck_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <wx/app.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

namespace spoolwave {
namespace {

// A deck told to end that is still there this long after: its GUI thread is
// stuck, and the process ends without it.
constexpr int kLastChanceMs = 900;

int requests[2] = {-1, -1};

std::mutex handlersMutex;
std::function<void()> onTerminate;
std::function<void()> onSave;

void request(int signal) {
    // write may change errno under the code the signal interrupted, so it is put back.
    const int saved = errno;
    const char what = signal == SIGTERM ? 'T' : 'S';
    [[maybe_unused]] const ssize_t wrote = write(requests[1], &what, 1);
    errno = saved;
}

void serve() {
    char what = 0;
    while (read(requests[0], &what, 1) == 1) {
        std::function<void()> handler;
        {
            // Copied under the lock and used after it, so guiReady is not held up.
            std::lock_guard lock(handlersMutex);
            handler = what == 'T' ? onTerminate : onSave;
        }
        if (what == 'T' && !handler)
            _exit(0);
        if (handler && wxTheApp != nullptr)
            wxTheApp->CallAfter(handler);
        if (what == 'T') {
            std::this_thread::sleep_for(std::chrono::milliseconds(kLastChanceMs));
            _exit(0);
        }
    }
}

}  // namespace

void handleDeckSignals() {
    // The pipe comes before the handlers, which write to it; if it fails, the signals keep their
    // earlier actions.
    if (pipe2(requests, O_CLOEXEC) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = request;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGUSR1, &action, nullptr);
    std::thread(serve).detach();
}

void guiReady(std::function<void()> terminate, std::function<void()> save) {
    std::lock_guard lock(handlersMutex);
    onTerminate = std::move(terminate);
    onSave = std::move(save);
}

}  // namespace spoolwave
