// OSC control (--osc): each message acts on the deck as the performer's own
// key, slider or Open would, through the same handler. Messages wait in a
// short queue between the socket's thread and the GUI thread, which takes
// them a batch at a time, so that the window keeps answering under a flood
// (what the queue cannot hold is dropped and counted). A message that does
// not fit is ignored with a line on standard error.
#pragma once

#include <wx/timer.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "osc_commands.h"
#include "osc_socket.h"

namespace spoolwave {

class spoolwaveFrm;

class OscRemote {
public:
    // Listens on host:port ("" for every address). Null, with why, if it cannot.
    static std::unique_ptr<OscRemote> listen(spoolwaveFrm& frame, const std::string& host, int port,
                                             std::string* error);
    // Stops the socket's thread first; call on the GUI thread.
    ~OscRemote();
    OscRemote(const OscRemote&) = delete;
    OscRemote& operator=(const OscRemote&) = delete;

    int port() const { return socket_->port(); }
    // What /deck/save does: "" when saved, else why not.
    void onSave(std::function<std::string()> save) { save_ = std::move(save); }

    // How many messages the queue holds at most.
    static constexpr std::size_t kQueued = 256;
    // How many act in one turn of the GUI thread.
    static constexpr std::size_t kBatch = 32;

private:
    struct Received {
        OscMessage message;
        OscPeer from;
    };

    OscRemote(spoolwaveFrm& frame, std::unique_ptr<OscSocket> socket);
    void take(OscMessage&& message, const OscPeer& from);  // the socket's thread
    void drain();                                           // the GUI thread, from here on
    void act(const Received& received);
    void move(const SliderMove& move);

    spoolwaveFrm& frame_;
    std::unique_ptr<OscSocket> socket_;
    std::function<std::string()> save_;
    wxTimer rest_;  // takes the next batch once the GUI thread has had its turn
    bool draining_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::mutex mutex_;
    std::deque<Received> queue_;
    std::atomic<long> dropped_{0};
};

}  // namespace spoolwave
