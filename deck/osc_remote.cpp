/*
 * Turns OSC messages into the deck's own key, slider, file and save actions, and answers state
 * queries. The socket's listener only queues what arrives, under a mutex, and wakes the GUI
 * thread, which parses and acts, so that deck code stays off the socket's thread. The wake comes
 * from the message that finds the queue empty, and a drain that leaves something behind sets a
 * timer for the rest.
 */
#include "osc_remote.h"

#include <wx/filename.h>

#include <cstdio>

#include "deck_snapshot.h"
#include "slider_drag.h"
#include "spoolwaveFrm.h"

namespace spoolwave {
namespace {

void complain(const std::string& what) { std::fprintf(stderr, "spoolwave: OSC: %s\n", what.c_str()); }

}  // namespace

std::unique_ptr<OscRemote> OscRemote::listen(spoolwaveFrm& frame, const std::string& host, int port,
                                             std::string* error) {
    std::unique_ptr<OscSocket> socket = OscSocket::bind(host, port, AF_UNSPEC, error);
    if (socket == nullptr)
        return nullptr;
    std::unique_ptr<OscRemote> remote(new OscRemote(frame, std::move(socket)));
    // Listening begins only once the object is complete, since the handler holds a bare pointer to
    // it.
    remote->socket_->listen(
        [raw = remote.get()](OscMessage&& message, const OscPeer& from) { raw->take(std::move(message), from); },
        [](const std::string& why) { complain("ignored " + why); });
    return remote;
}

OscRemote::OscRemote(spoolwaveFrm& frame, std::unique_ptr<OscSocket> socket)
    : frame_(frame), socket_(std::move(socket)) {
    rest_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { drain(); });
}

OscRemote::~OscRemote() {
    // A drain already posted by CallAfter may run after this object is gone; it then finds its
    // weak pointer expired and does nothing.
    socket_.reset();
    *alive_ = false;
}

void OscRemote::take(OscMessage&& message, const OscPeer& from) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= kQueued) {
            ++dropped_;
            return;
        }
        wasEmpty = queue_.empty();
        queue_.push_back({std::move(message), from});
    }
    if (wasEmpty)
        frame_.CallAfter([this, alive = std::weak_ptr<bool>(alive_)] {
            if (auto live = alive.lock(); live && *live)
                drain();
        });
}

// A message may run an event loop of its own (Open's file chooser, a link
// command waiting for its master): meanwhile the queue waits, as the keys do.
void OscRemote::drain() {
    if (draining_)
        return;
    draining_ = true;
    for (std::size_t done = 0; done < kBatch; ++done) {
        Received next;
        {
            // The lock covers only the removal: the action that follows may take long, and the
            // socket's thread must be able to queue meanwhile.
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                break;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        act(next);
    }
    draining_ = false;
    // Read and zeroed in one step, so a drop counted meanwhile by the socket's thread goes into
    // the next report.
    if (const long dropped = dropped_.exchange(0))
        complain("dropped " + std::to_string(dropped) + " messages that came faster than the deck takes them");
    // A message that came during a handler may have had its wake turned away by the guard above,
    // so what is left is looked for here: of 40 waiting, 32 act and 8 wait for the timer.
    std::lock_guard lock(mutex_);
    if (!queue_.empty() && !rest_.IsRunning())
        rest_.StartOnce(1);
}

void OscRemote::act(const Received& received) {
    const RemoteParse parsed = parseRemoteCommand(received.message);
    if (!parsed.command) {
        complain("ignored " + parsed.error);
        return;
    }
    const RemoteCommand& command = *parsed.command;
    if (const auto* key = std::get_if<KeyPress>(&command)) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key->code;
        frame_.OnKeyDown(event);
    } else if (const auto* slider = std::get_if<SliderMove>(&command)) {
        move(*slider);
    } else if (const auto* load = std::get_if<LoadTape>(&command)) {
        wxFileName file(wxString::FromUTF8(load->path));
        file.MakeAbsolute();
        frame_.OpenTape(file.GetFullPath(), file.GetFullName());
    } else if (std::holds_alternative<StateQuery>(command)) {
        const LiveDeck live = liveDeck(frame_);
        socket_->send(received.from, OscMessage{"/deck/state", {stateText(captureDeck(frame_), &live)}});
    } else if (std::holds_alternative<SaveRequest>(command)) {
        // An unset save_ is reported, not called: calling an empty std::function throws.
        if (const std::string failed = save_ ? save_() : "nothing saves it"; !failed.empty())
            complain("could not save: " + failed);
    }
}

void OscRemote::move(const SliderMove& move) {
    wxSlider* slider = move.slider == SliderMove::Slider::Level ? frame_.WxSlider1
                       : move.slider == SliderMove::Slider::Pan ? frame_.PanSlider
                                                                 : frame_.TapeSlider;
    dragSlider(*slider, move.value);
}

}  // namespace spoolwave
