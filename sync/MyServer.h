// A master deck's side of the link: offers the service and signals every sync
// deck linked to it.
#pragma once

#include <wx/sckipc.h>

#include <memory>
#include <vector>

#include "MyConnection.h"
#include "link_gate.h"
#include "master_lock.h"

namespace spoolwave {

class MyServer : public wxTCPServer {
public:
    MyServer();
    ~MyServer() override;
    MyServer(const MyServer&) = delete;
    MyServer& operator=(const MyServer&) = delete;

    // Offers service to this user's decks. False if another deck is master or
    // the service's socket cannot be made.
    bool Create(const wxString& service) override;
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override;
    // Closes and destroys every held connection.
    void Disconnect();
    // Sends the signal on every link whose advise loop has started.
    void Advise();
    // Tells every link that asked for it when the next loop start is heard,
    // once for each loop start and again whenever that moves.
    void AdviseLoopStart(const LoopStart& timing);

private:
    friend std::size_t linkCount(const MyServer& server);

    void drop(MyConnection* connection);
    void withdraw();

    // Every accepted connection whose peer has not gone yet.
    std::vector<MyConnection*> m_connections;
    MasterLock m_lock;
    std::unique_ptr<LinkGate> m_gate;
};

}  // namespace spoolwave
