// A session manager's server side as the NSM API document describes it, small
// enough for tests: it answers each client's announce, opens it under the
// client id the test has given its process, asks for saves and notes what the
// client says. Its socket lives on the loopback of a network namespace of the
// test's; the decks it serves run there too.
#pragma once

#include <lo/lo.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net_namespace.h"

class NsmStandIn {
public:
    // What one client announced and said since.
    struct Client {
        std::string application, capabilities, executable;
        int apiMajor = 0, apiMinor = 0;
        pid_t pid = 0;
        std::string openAnswer;               // "/reply MESSAGE" or "/error CODE MESSAGE"; "" before it
        std::vector<std::string> saveAnswers; // likewise, one for each save
        std::optional<bool> dirty;            // as the client last said
        int dirtyReports = 0;
        std::string address;                  // the client's OSC URL
    };

    // Clients are opened at sessionDirectory/CLIENT_ID.
    NsmStandIn(NetNamespace& ns, std::string sessionDirectory);
    ~NsmStandIn();
    NsmStandIn(const NsmStandIn&) = delete;
    NsmStandIn& operator=(const NsmStandIn&) = delete;

    bool ok() const { return server_ != nullptr; }
    // NSM_URL for the clients.
    std::string url() const;
    int port() const { return lo_server_thread_get_port(server_); }
    std::string clientPath(const std::string& clientId) const { return directory_ + "/" + clientId; }

    // The process pid is welcomed as clientId once it has announced itself
    // (whichever comes first) and opened at once, or only on open() if held.
    void expect(pid_t pid, const std::string& clientId, bool held = false);
    void open(const std::string& clientId);
    // Asks the client to save; how long its answer took, none if none came in time.
    std::optional<std::chrono::microseconds> save(const std::string& clientId, std::chrono::milliseconds timeout);

    // Waits until done holds for the client (none yet: an empty Client).
    bool waitFor(const std::string& clientId, const std::function<bool(const Client&)>& done,
                 std::chrono::milliseconds timeout);
    Client client(const std::string& clientId);

private:
    static int announce(const char*, const char*, lo_arg** argv, int, lo_message message, void* self);
    static int answer(const char* path, const char* types, lo_arg** argv, int argc, lo_message message, void* self);
    static int dirty(const char* path, const char*, lo_arg**, int, lo_message message, void* self);
    // With mutex_ held:
    std::string clientAt(lo_message message);
    void welcome(pid_t pid);
    void sendOpen(const std::string& clientId);

    std::string directory_;
    lo_server_thread server_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<pid_t, std::pair<std::string, bool>> expected_;  // pid: client id, held
    std::map<pid_t, Client> announced_;                       // not yet expected
    std::map<std::string, Client> clients_;
    std::map<std::string, std::chrono::steady_clock::time_point> saveAnswered_;
};
