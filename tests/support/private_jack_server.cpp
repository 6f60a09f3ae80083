/*
 * Starts jackd under a name of its own and finds out by trial when it is usable. ready() opens and
 * closes a probe client until one connects, and only then points JACK_DEFAULT_SERVER at the
 * server, so call it before opening clients that rely on that variable.
 */
#include "private_jack_server.h"

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <utility>

#include "wait.h"

namespace {

std::string uniqueName() {
    static std::atomic<int> count{0};
    return "spoolwave-" + std::to_string(getpid()) + "-" + std::to_string(count++);
}

} // namespace

PrivateJackServer::PrivateJackServer(int rate, int periodFrames, const std::string& logPath)
    : PrivateJackServer(rate, periodFrames, logPath, uniqueName()) {}

// name_ is declared before process_ and so is initialised first; the command line reads the
// member, as the parameter has been moved from.
PrivateJackServer::PrivateJackServer(int rate, int periodFrames, const std::string& logPath, std::string name)
    : name_(std::move(name)),
      process_({"jackd", "-n", name_, "-d", "dummy", "-r", std::to_string(rate), "-p", std::to_string(periodFrames)},
               {}, logPath) {}

PrivateJackServer::~PrivateJackServer() { process_.stop(std::chrono::seconds(10)); }

bool PrivateJackServer::ready(std::chrono::milliseconds timeout) {
    jack_set_error_function([](const char*) {}); // "cannot connect" until it is up
    const bool up = waitFor(
        [&] {
            jack_status_t status{};
            // JackNoStartServer keeps the probe from launching a server itself, which would make
            // the wait succeed on the wrong one. JackServerName makes JACK read the name passed
            // last.
            jack_client_t* probe = jack_client_open("spoolwave-probe",
                                                    static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                                    &status, name_.c_str());
            if (probe == nullptr)
                return false;
            jack_client_close(probe);
            return true;
        },
        timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    return up && setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1) == 0;
}
