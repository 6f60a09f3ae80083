// A sync deck's side of the link: connects to the master's service and holds
// the one connection it opened.
#pragma once

#include <wx/sckipc.h>

#include <functional>

#include "MyConnection.h"

namespace spoolwave {

class MyClient : public wxTCPClient {
public:
    // onSignal runs whenever the master's signal arrives on this client's
    // link, onLoopStart when the master tells when its next loop start is heard.
    explicit MyClient(std::function<void()> onSignal = {},
                      std::function<void(const LoopStart&)> onLoopStart = {});
    ~MyClient() override;
    MyClient(const MyClient&) = delete;
    MyClient& operator=(const MyClient&) = delete;

    // Links to the master offering service; silent and false when none does.
    // While it waits for the master's answer the toolkit runs the event loop
    // (the master may be this very deck), so callers must expect re-entry.
    bool Connect(const wxString& host, const wxString& service, const wxString& topic);
    // Closes and destroys the held connection, if any.
    void Disconnect();
    // A link is held and the master is still at its other end: false once the
    // master has gone (closed, killed or crashed) and the toolkit has seen it.
    bool linked() const;
    wxConnectionBase* OnMakeConnection() override;

    MyConnection* m_connection = nullptr;

private:
    std::function<void()> m_onSignal;
    std::function<void(const LoopStart&)> m_onLoopStart;
};

}  // namespace spoolwave
