/*
 * Joins the deck to a session manager over OSC, and carries the manager's requests and the deck's
 * answers. join announces the deck and blocks until the manager has welcomed and opened it, has
 * refused it, or the time is up. Messages arrive in receive on the socket's reader thread, which
 * shares its findings with join and serve under mutex_. join does not answer the open itself:
 * replyOpen or refuseOpen does so when the deck calls it.
 */
#include "nsm_client.h"

#include <lo/lo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace spoolwave {
namespace {

// The protocol version the deck speaks.
constexpr std::int32_t kApiMajor = 1;
constexpr std::int32_t kApiMinor = 1;

std::string urlPart(char* (*get)(const char*), const std::string& url) {
    // liblo returns an allocated string that the caller must free, or null if it finds no such
    // part. Null becomes an empty string, which fails the protocol test in join.
    char* part = get(url.c_str());
    std::string text = part != nullptr ? part : "";
    std::free(part);
    return text;
}

// The string arguments of message, if it has exactly that many and all are strings.
std::optional<std::vector<std::string>> texts(const OscMessage& message, std::size_t count) {
    if (message.args.size() != count)
        return std::nullopt;
    std::vector<std::string> words;
    for (const OscArg& arg : message.args) {
        const std::string* word = oscText(arg);
        if (word == nullptr)
            return std::nullopt;
        words.push_back(*word);
    }
    return words;
}

}  // namespace

std::unique_ptr<NsmClient> NsmClient::join(const std::string& url, const std::string& executable,
                                           std::chrono::milliseconds timeout, std::string* error) {
    if (urlPart(lo_url_get_protocol, url) != "udp") {
        *error = "NSM_URL '" + url + "' is not OSC over UDP";
        return nullptr;
    }
    const std::optional<OscPeer> server =
        OscSocket::resolve(urlPart(lo_url_get_hostname, url), urlPart(lo_url_get_port, url));
    if (!server) {
        *error = "NSM_URL '" + url + "' names no address";
        return nullptr;
    }
    // The socket takes the server's address family, since an IPv4 socket cannot send to an IPv6
    // address.
    std::unique_ptr<OscSocket> socket = OscSocket::bind("", 0, server->address.ss_family, error);
    if (socket == nullptr)
        return nullptr;

    std::unique_ptr<NsmClient> client(new NsmClient(std::move(socket), *server));
    // Listening starts before the announcement, so that a quick reply is not lost. The raw pointer
    // stays good because moving the unique_ptr does not move the client, and the destructor ends
    // the reader first.
    client->socket_->listen([raw = client.get()](OscMessage&& message, const OscPeer&) { raw->receive(message); },
                            [](const std::string&) {});
    client->send("/nsm/server/announce", {kApplicationName, kCapabilities, executable, kApiMajor, kApiMinor,
                                          static_cast<std::int32_t>(getpid())});

    // The lock is declared after client so that an early return releases it before the client is
    // destroyed. In the other order the destructor would wait for a reader that is itself waiting
    // for mutex_.
    std::unique_lock lock(client->mutex_);
    // The condition is tested before the first wait, so answers that came in since the
    // announcement count. The welcome and the open may arrive in either order.
    const bool answered = client->changed_.wait_for(lock, timeout, [&] {
        return !client->refusal_.empty() || (client->welcomed_ && client->openedByServer_);
    });
    if (!client->refusal_.empty()) {
        *error = "the session manager refused the deck: " + client->refusal_;
        return nullptr;
    }
    if (!answered) {
        *error = client->welcomed_ ? "the session manager did not open the deck"
                                   : "no session manager answered at " + url;
        return nullptr;
    }
    client->opened_ = *client->openedByServer_;
    return client;
}

NsmClient::NsmClient(std::unique_ptr<OscSocket> socket, const OscPeer& server)
    : socket_(std::move(socket)), server_(server) {}

// The socket goes first: its reader may be in receive() until it is joined.
NsmClient::~NsmClient() { socket_.reset(); }

// Saves that arrived before this call are made up for by a single one. post runs with mutex_ held,
// here and in receive, so it must hand the work on and not call back into serve.
void NsmClient::serve(Post post, std::function<void()> save) {
    std::lock_guard lock(mutex_);
    post_ = std::move(post);
    save_ = std::move(save);
    if (saveWaiting_) {
        saveWaiting_ = false;
        post_(save_);
    }
}

void NsmClient::receive(const OscMessage& message) {
    std::lock_guard lock(mutex_);
    if (message.path == "/reply" && !message.args.empty() && oscText(message.args[0]) != nullptr &&
        *oscText(message.args[0]) == "/nsm/server/announce") {
        welcomed_ = true;
        // A reply without a name in third place still counts as the welcome.
        if (message.args.size() > 2 && oscText(message.args[2]) != nullptr)
            managerName_ = *oscText(message.args[2]);
    } else if (message.path == "/error" && message.args.size() == 3 && oscText(message.args[0]) != nullptr &&
               *oscText(message.args[0]) == "/nsm/server/announce") {
        refusal_ = oscText(message.args[2]) != nullptr ? *oscText(message.args[2]) : "no reason given";
    } else if (message.path == "/nsm/client/open") {
        const auto words = texts(message, 3);
        // openedByServer_ stays set after join, so a later open changes nothing and is only noted
        // on stderr.
        if (!words || openedByServer_) {
            std::fprintf(stderr, "spoolwave: the session manager's open was not taken%s\n",
                         words ? " (the deck opens once)" : " (malformed)");
            return;
        }
        openedByServer_ = Opened{(*words)[0], (*words)[1], (*words)[2]};
    } else if (message.path == "/nsm/client/save") {
        if (post_)
            post_(save_);
        else
            saveWaiting_ = true;
    }
    changed_.notify_all();
}

void NsmClient::send(const std::string& path, std::vector<OscArg> args) {
    if (!socket_->send(server_, OscMessage{path, std::move(args)}))
        std::fprintf(stderr, "spoolwave: could not send %s to the session manager\n", path.c_str());
}

void NsmClient::replyOpen() { send("/reply", {"/nsm/client/open", "Spool Wave is ready"}); }

void NsmClient::refuseOpen(int code, const std::string& why) {
    send("/error", {"/nsm/client/open", static_cast<std::int32_t>(code), why});
}

void NsmClient::replySave() { send("/reply", {"/nsm/client/save", "Saved"}); }

void NsmClient::refuseSave(const std::string& why) {
    send("/error", {"/nsm/client/save", static_cast<std::int32_t>(kErrGeneral), why});
}

void NsmClient::reportDirty(bool dirty) {
    // Only a change is sent, so callers may report as often as they like.
    if (reportedDirty_ == dirty)
        return;
    reportedDirty_ = dirty;
    send(dirty ? "/nsm/client/is_dirty" : "/nsm/client/is_clean");
}

}  // namespace spoolwave
