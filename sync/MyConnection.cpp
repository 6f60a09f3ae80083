#include "MyConnection.h"

#include <string>

#include "link_diagnostics.h"

namespace spoolwave {

MyConnection::MyConnection(std::function<void()> onSignal, std::function<void(const LoopStart&)> onLoopStart,
                           std::function<void(MyConnection*)> onGone)
    : m_onSignal(std::move(onSignal)), m_onLoopStart(std::move(onLoopStart)), m_onGone(std::move(onGone)) {}

bool MyConnection::OnStartAdvise(const wxString&, const wxString& item) {
    if (item == kLoopStartItem)
        m_wantsLoopStarts = true;
    else
        m_adviseStarted = true;
    return true;
}

bool MyConnection::OnStopAdvise(const wxString&, const wxString& item) {
    if (item == kLoopStartItem)
        m_wantsLoopStarts = false;
    else
        m_adviseStarted = false;
    return true;
}

// Any advise is the signal, whatever it carries, but for a loop start told
// on its own item: that one starts an armed deck on the master's frame.
bool MyConnection::OnAdvise(const wxString&, const wxString& item, const void* data, size_t size, wxIPCFormat) {
    if (item == kLoopStartItem && m_onLoopStart && data != nullptr) {
        std::string text(static_cast<const char*>(data), size);
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        if (const auto timing = parseLoopStart(text)) {
            m_onLoopStart(*timing);
            return true;
        }
    }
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
