#include "MyServer.h"

#include <wx/log.h>

#include <algorithm>
#include <cstdio>

#include "link_diagnostics.h"
#include "link_address.h"
#include "link_names.h"

namespace spoolwave {

MyServer::MyServer() = default;

MyServer::~MyServer() {
    Disconnect();
    withdraw();
}

bool MyServer::Create(const wxString& service) {
    const std::string name = service.ToStdString();
    const std::string servicePath = linkSocketPath(name);
    const std::string toolkitPath = linkToolkitPath(name);
    if (servicePath.empty() || toolkitPath.empty() || !m_lock.acquire(linkLockPath(name)))
        return false;
    {
        wxLogNull quiet;  // the caller reports a failure its own way
        if (!wxTCPServer::Create(toolkitPath)) {
            m_lock.release();
            return false;
        }
    }
    // Accepted sockets take these flags: the toolkit then reads only what the
    // gate has already handed over and never waits inside a handler.
    m_server->SetFlags(wxSOCKET_NOWAIT | wxSOCKET_REUSEADDR);
    m_gate = LinkGate::open(servicePath, toolkitPath);
    if (!m_gate) {
        withdraw();
        return false;
    }
    return true;
}

wxConnectionBase* MyServer::OnAcceptConnection(const wxString&) {
    auto* connection = new MyConnection({}, {}, [this](MyConnection* gone) { drop(gone); });
    m_connections.push_back(connection);
    return connection;
}

void MyServer::Disconnect() {
    for (MyConnection* connection : m_connections) {
        connection->Disconnect();
        delete connection;
    }
    m_connections.clear();
}

void MyServer::Advise() {
    for (MyConnection* connection : m_connections) {
        if (!connection->GetConnected() || !connection->adviseStarted())
            continue;
        // The text form puts the space and its NUL on the wire.
        if (connection->Advise(kLinkItem, kLinkSignal))
            ++linkActivity().signalsSent;
    }
}

void MyServer::AdviseLoopStart(const LoopStart& next) {
    const wxString text = encodeLoopStart(next);
    bool told = false;
    for (MyConnection* connection : m_connections) {
        if (!connection->GetConnected() || !connection->wantsLoopStarts())
            continue;
        if (!tellAgain(connection->m_toldLoopStart, next))
            continue;
        if (connection->Advise(kLoopStartItem, text)) {
            connection->m_toldLoopStart = next;
            told = true;
        }
    }
    if (told) {
        ++linkActivity().wordsTold;
        linkActivity().lastWordTold = next;
    }
}

void MyServer::drop(MyConnection* connection) {
    std::erase(m_connections, connection);
    delete connection;
}

// Stops listening and removes both socket files while still holding the lock,
// so a deck that becomes master next cannot lose its fresh socket to us.
void MyServer::withdraw() {
    m_gate.reset();
    if (m_server != nullptr) {
        m_server->SetClientData(nullptr);
        m_server->Destroy();
        m_server = nullptr;
    }
    if (!m_filename.empty()) {
        std::remove(m_filename.fn_str());
        m_filename.clear();
    }
    m_lock.release();
}

}  // namespace spoolwave
