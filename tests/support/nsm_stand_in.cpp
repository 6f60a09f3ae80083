/*
 * Plays the server in an NSM conversation, with two threads meeting in its maps. liblo's server
 * thread runs announce(), answer() and dirty(), which record what arrived; the test's thread calls
 * expect(), open(), save() and waitFor(). Both sides lock mutex_, and the handlers signal changed_
 * to wake a waiting test. A client moves from announced_ to clients_ when its pid has both
 * announced itself and been expected, and from then on it is recognised by its OSC address.
 */
#include "nsm_stand_in.h"

#include <cstdlib>

#include "osc_test_client.h"

NsmStandIn::NsmStandIn(NetNamespace& ns, std::string sessionDirectory) : directory_(std::move(sessionDirectory)) {
    // The socket is created inside the namespace and stays there, so the server thread started
    // below can serve it without entering the namespace itself.
    ns.runInside([this] { server_ = lo_server_thread_new_with_proto(nullptr, LO_UDP, nullptr); });
    if (server_ == nullptr)
        return;
    lo_server_thread_add_method(server_, "/nsm/server/announce", "sssiii", &NsmStandIn::announce, this);
    // A null type string matches any arguments, which lets answer() take both replies and errors;
    // it has to check the types itself.
    lo_server_thread_add_method(server_, "/reply", nullptr, &NsmStandIn::answer, this);
    lo_server_thread_add_method(server_, "/error", nullptr, &NsmStandIn::answer, this);
    lo_server_thread_add_method(server_, "/nsm/client/is_dirty", "", &NsmStandIn::dirty, this);
    lo_server_thread_add_method(server_, "/nsm/client/is_clean", "", &NsmStandIn::dirty, this);
    lo_server_thread_start(server_);
}

// Freeing the server thread also stops it, so no handler can run on the maps and mutex once they
// are destroyed.
NsmStandIn::~NsmStandIn() {
    if (server_ != nullptr)
        lo_server_thread_free(server_);
}

std::string NsmStandIn::url() const {
    return "osc.udp://127.0.0.1:" + std::to_string(port()) + "/";
}

// Files the test's half of the match and tries it at once, for the case where the announce came
// first; otherwise announce() completes it later.
void NsmStandIn::expect(pid_t pid, const std::string& clientId, bool held) {
    std::lock_guard lock(mutex_);
    expected_[pid] = {clientId, held};
    welcome(pid);
}

// Called from both halves of the match, and returns quietly until both are there. The expectation
// stays in place, so a second announce from the same pid is welcomed again and starts with a fresh
// Client, its earlier answers dropped.
void NsmStandIn::welcome(pid_t pid) {
    const auto expected = expected_.find(pid);
    const auto announced = announced_.find(pid);
    if (expected == expected_.end() || announced == announced_.end())
        return;
    const auto [id, held] = expected->second;
    clients_[id] = announced->second;
    announced_.erase(announced);
    lo_address to = lo_address_new_from_url(clients_[id].address.c_str());
    // Sent from the server's own socket, so the client sees the reply come from the address it
    // announced to.
    lo_send_from(to, lo_server_thread_get_server(server_), LO_TT_IMMEDIATE, "/reply", "ssss", "/nsm/server/announce",
                 "Welcome", "Stand-in", ":server-control:optional-gui:");
    lo_address_free(to);
    if (!held)
        sendOpen(id);
    changed_.notify_all();
}

void NsmStandIn::open(const std::string& clientId) {
    std::lock_guard lock(mutex_);
    sendOpen(clientId);
}

void NsmStandIn::sendOpen(const std::string& clientId) {
    lo_address to = lo_address_new_from_url(clients_[clientId].address.c_str());
    lo_send_from(to, lo_server_thread_get_server(server_), LO_TT_IMMEDIATE, "/nsm/client/open", "sss",
                 clientPath(clientId).c_str(), "Spool Wave", clientId.c_str());
    lo_address_free(to);
}

// The mutex is held from the count to the wait, which releases it, so even a very quick answer is
// recorded after the count. With two answers already noted, before is 2 and the wait ends when a
// third arrives. An error answer ends it too, since answer() stores both kinds.
std::optional<std::chrono::microseconds> NsmStandIn::save(const std::string& clientId,
                                                          std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const std::size_t before = clients_[clientId].saveAnswers.size();
    lo_address to = lo_address_new_from_url(clients_[clientId].address.c_str());
    const auto asked = std::chrono::steady_clock::now();
    lo_send_from(to, lo_server_thread_get_server(server_), LO_TT_IMMEDIATE, "/nsm/client/save", "");
    lo_address_free(to);
    if (!changed_.wait_for(lock, timeout, [&] { return clients_[clientId].saveAnswers.size() > before; }))
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(saveAnswered_[clientId] - asked);
}

// done runs with mutex_ held, so it must look only at the Client it is given: calling open(),
// client() or another locking method from it would deadlock.
bool NsmStandIn::waitFor(const std::string& clientId, const std::function<bool(const Client&)>& done,
                         std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(clients_[clientId]); });
}

NsmStandIn::Client NsmStandIn::client(const std::string& clientId) {
    std::lock_guard lock(mutex_);
    return clients_[clientId];
}

// Finds a client by the source address of its message, as answers and dirty reports carry no
// client id. An empty result makes the handlers ignore the message.
std::string NsmStandIn::clientAt(lo_message message) {
    char* url = lo_address_get_url(lo_message_get_source(message));
    const std::string address = url != nullptr ? url : "";
    std::free(url);
    for (const auto& [id, client] : clients_)
        if (client.address == address)
            return id;
    return "";
}

// The registered types "sssiii" ensure that six arguments of these kinds are present, so they are
// read unchecked.
int NsmStandIn::announce(const char*, const char*, lo_arg** argv, int, lo_message message, void* self) {
    auto* server = static_cast<NsmStandIn*>(self);
    std::lock_guard lock(server->mutex_);
    Client client;
    client.application = loText(argv[0]);
    client.capabilities = loText(argv[1]);
    client.executable = loText(argv[2]);
    client.apiMajor = loInt(argv[3]);
    client.apiMinor = loInt(argv[4]);
    client.pid = loInt(argv[5]);
    char* url = lo_address_get_url(lo_message_get_source(message));
    client.address = url;
    std::free(url);
    server->announced_[client.pid] = client;
    server->welcome(client.pid);
    return 0;
}

// The first argument names the request being answered, and the rest are joined behind the
// message's own path. A /reply with "/nsm/client/save" and "Saved" is stored as "/reply Saved".
int NsmStandIn::answer(const char* path, const char* types, lo_arg** argv, int argc, lo_message message,
                       void* self) {
    auto* server = static_cast<NsmStandIn*>(self);
    std::lock_guard lock(server->mutex_);
    const std::string id = server->clientAt(message);
    if (id.empty() || argc < 2 || types[0] != LO_STRING)
        return 0;
    std::string said = path;
    for (int i = 1; i < argc; ++i)
        said += " " + (types[i] == LO_STRING ? std::string(loText(argv[i])) : std::to_string(loInt(argv[i])));
    Client& client = server->clients_[id];
    const std::string answered = loText(argv[0]);
    if (answered == "/nsm/client/open") {
        client.openAnswer = said;
    } else if (answered == "/nsm/client/save") {
        // Stamped here rather than when save() wakes, so the time measured leaves out the waiting
        // thread's wake-up delay.
        server->saveAnswered_[id] = std::chrono::steady_clock::now();
        client.saveAnswers.push_back(said);
    }
    server->changed_.notify_all();
    return 0;
}

// Serves both dirty paths, telling them apart by path. The counter lets a test notice a repeated
// report that leaves the flag unchanged.
int NsmStandIn::dirty(const char* path, const char*, lo_arg**, int, lo_message message, void* self) {
    auto* server = static_cast<NsmStandIn*>(self);
    std::lock_guard lock(server->mutex_);
    const std::string id = server->clientAt(message);
    if (id.empty())
        return 0;
    Client& client = server->clients_[id];
    client.dirty = std::string(path) == "/nsm/client/is_dirty";
    ++client.dirtyReports;
    server->changed_.notify_all();
    return 0;
}
