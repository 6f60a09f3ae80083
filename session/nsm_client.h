// The deck as a client of a session manager that speaks the NSM protocol
// (NSM_URL): it announces itself, is told where its state lives and what its
// sound server client is called, saves when asked, and says when it has
// changes the session has not saved. Everything it sends goes from the socket
// its announce went from, as the protocol asks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "osc_socket.h"

namespace spoolwave {

class NsmClient {
public:
    // Told by the open message.
    struct Opened {
        std::string path;         // where the deck keeps what it saves
        std::string displayName;  // the session's name for the deck
        std::string clientId;     // the name its sound server client takes
    };
    // Runs a task on the GUI thread.
    using Post = std::function<void(std::function<void()>)>;

    // The protocol's error codes the deck answers with.
    static constexpr int kErrGeneral = -1;
    static constexpr int kErrBadProject = -9;

    // What the deck announces itself as.
    static constexpr const char* kApplicationName = "Spool Wave";
    static constexpr const char* kCapabilities = ":dirty:";

    // Announces the deck to the server at url and waits for its open: the
    // deck opens its sound server connection only after it. Null, with why,
    // when the url is not OSC over UDP, or the server refuses the deck or does
    // not answer within timeout.
    static std::unique_ptr<NsmClient> join(const std::string& url, const std::string& executable,
                                           std::chrono::milliseconds timeout, std::string* error);
    ~NsmClient();
    NsmClient(const NsmClient&) = delete;
    NsmClient& operator=(const NsmClient&) = delete;

    const Opened& opened() const { return opened_; }
    const std::string& managerName() const { return managerName_; }

    // From now on each save the server asks for runs save through post.
    void serve(Post post, std::function<void()> save);

    void replyOpen();
    void refuseOpen(int code, const std::string& why);
    void replySave();
    void refuseSave(const std::string& why);
    // Sends is_dirty or is_clean when that changes.
    void reportDirty(bool dirty);

private:
    NsmClient(std::unique_ptr<OscSocket> socket, const OscPeer& server);
    void receive(const OscMessage& message);
    void send(const std::string& path, std::vector<OscArg> args = {});

    std::unique_ptr<OscSocket> socket_;
    OscPeer server_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool welcomed_ = false;
    std::string refusal_;
    std::optional<Opened> openedByServer_;
    Post post_;
    std::function<void()> save_;
    bool saveWaiting_ = false;

    Opened opened_;
    std::string managerName_;
    std::optional<bool> reportedDirty_;
};

}  // namespace spoolwave
