// The heartbeat: the 10 ms timer that drives the link from the tape's
// position and keeps the position slider and transport word up to date.
#include <algorithm>
#include <cstdint>

#include "spoolwaveFrm.h"
#include "sync_link.h"

namespace spoolwave {

// Every 10 ms: the master's signal at 99 %, a sync deck's drop at 30 %, then
// the position display. The slider read at the start is the one the previous
// tick (or the performer) left there.
void spoolwaveFrm::WxTimer1Timer(wxTimerEvent&) {
    const int shown = TapeSlider->GetValue();
    if (m_client == nullptr) {
        if (m_server != nullptr && shown == 99)
            m_server->Advise();
    } else if (shown == 30) {
        delete m_client;  // closes the link without stopping its advise loop first
        m_client = nullptr;
        WxButton4->SetLabel("Sync");
    }

    const QWORD position = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    const QWORD length = BASS_ChannelGetLength(sam, BASS_POS_BYTE);
    // Unsigned 64-bit as the library counts, so a failed query (all bits set)
    // wraps to 0 %; an empty tape shows 0 rather than dividing by zero. The
    // slider's range bounds the low 32 bits, without asking the toolkit to.
    const QWORD percent = length == 0 ? 0 : position * 100 / length;
    TapeSlider->SetValue(std::clamp(static_cast<int>(static_cast<std::uint32_t>(percent)), 0, 100));

    if (BASS_ChannelIsActive(channel) != BASS_ACTIVE_PLAYING && TapeSlider->GetValue() == 0)
        WxStatusBar1->SetStatusText("Stopped", 1);
}

}  // namespace spoolwave
