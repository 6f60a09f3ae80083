// One end of a link between a master deck and a sync deck. The toolkit calls
// its callbacks on the GUI thread. A connection never destroys itself: its
// holder does, and clears its pointer.
#pragma once

#include <wx/sckipc.h>

#include <functional>
#include <optional>

#include "link_timing.h"

namespace spoolwave {

class MyConnection : public wxTCPConnection {
public:
    // onSignal runs on each advise (a sync deck's cue start), onLoopStart
    // instead when the advise tells when the master's next loop start is
    // heard; onGone runs once the peer has closed the link and may destroy
    // this connection.
    explicit MyConnection(std::function<void()> onSignal = {},
                          std::function<void(const LoopStart&)> onLoopStart = {},
                          std::function<void(MyConnection*)> onGone = {});

    bool OnStartAdvise(const wxString& topic, const wxString& item) override;
    bool OnStopAdvise(const wxString& topic, const wxString& item) override;
    bool OnAdvise(const wxString& topic, const wxString& item, const void* data, size_t size,
                  wxIPCFormat format) override;
    bool OnDisconnect() override;

    // Master side: the peer's advise loop runs, so a signal may be sent.
    bool adviseStarted() const { return m_adviseStarted; }
    // Master side: the peer asked to be told of loop starts (link_timing.h).
    bool wantsLoopStarts() const { return m_wantsLoopStarts; }
    // Master side: the loop start this peer was last told of.
    std::optional<LoopStart> m_toldLoopStart;
    // Bounds how long StartAdvise and StopAdvise wait for the master.
    void setAnswerTimeout(long seconds);

private:
    std::function<void()> m_onSignal;
    std::function<void(const LoopStart&)> m_onLoopStart;
    std::function<void(MyConnection*)> m_onGone;
    bool m_adviseStarted = false;
    bool m_wantsLoopStarts = false;
};

}  // namespace spoolwave
