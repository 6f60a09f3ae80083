#include "MyConnection.h"

#include "link_diagnostics.h"

namespace spoolwave {

MyConnection::MyConnection(std::function<void()> onSignal, std::function<void(MyConnection*)> onGone)
    : m_onSignal(std::move(onSignal)), m_onGone(std::move(onGone)) {}

bool MyConnection::OnStartAdvise(const wxString&, const wxString&) {
    m_adviseStarted = true;
    return true;
}

bool MyConnection::OnStopAdvise(const wxString&, const wxString&) {
    m_adviseStarted = false;
    return true;
}

// Any advise is the signal; what it carries does not matter.
bool MyConnection::OnAdvise(const wxString&, const wxString&, const void*, size_t, wxIPCFormat) {
    ++linkActivity().signalsReceived;
    if (m_onSignal)
        m_onSignal();
    return true;
}

bool MyConnection::OnDisconnect() {
    Disconnect();
    m_adviseStarted = false;
    if (m_onGone) {
        const auto gone = m_onGone;  // the holder may destroy this connection
        gone(this);
    }
    return true;
}

void MyConnection::setAnswerTimeout(long seconds) {
    if (m_sock != nullptr)
        m_sock->SetTimeout(seconds);
}

}  // namespace spoolwave
