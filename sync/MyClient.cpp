#include "MyClient.h"

#include <wx/log.h>

#include "link_address.h"

namespace spoolwave {

namespace {
// A live master answers within milliseconds; one that does not is taken as gone.
constexpr long kAnswerSeconds = 2;
}  // namespace

MyClient::MyClient(std::function<void()> onSignal, std::function<void(const LoopStart&)> onLoopStart)
    : m_onSignal(std::move(onSignal)), m_onLoopStart(std::move(onLoopStart)) {}

MyClient::~MyClient() { Disconnect(); }

bool MyClient::Connect(const wxString& host, const wxString& service, const wxString& topic) {
    Disconnect();
    const std::string path = linkSocketPath(service.ToStdString());
    if (path.empty())
        return false;
    {
        wxLogNull quiet;  // no master is the ordinary case, not an error
        m_connection = static_cast<MyConnection*>(MakeConnection(host, path, topic));
    }
    if (m_connection != nullptr)
        m_connection->setAnswerTimeout(kAnswerSeconds);
    return m_connection != nullptr;
}

void MyClient::Disconnect() {
    if (m_connection == nullptr)
        return;
    m_connection->Disconnect();
    delete m_connection;
    m_connection = nullptr;
}

bool MyClient::linked() const { return m_connection != nullptr && m_connection->GetConnected(); }

wxConnectionBase* MyClient::OnMakeConnection() { return new MyConnection(m_onSignal, m_onLoopStart); }

}  // namespace spoolwave
