// The heartbeat: the 10 ms timer that drives the link from the tape's
// position and keeps the position slider and transport word up to date.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "loop_start_volume.h"
#include "loop_timing.h"
#include "spoolwaveFrm.h"
#include "stream_timing.h"
#include "sync_link.h"

namespace spoolwave {

namespace {

// Sync decks that ask are told of the master's loop start this far ahead:
// room for any deck's stream, and for a late tick or two.
constexpr std::int64_t kTellAheadNs = 500'000'000;
// A loop start this near is the last a tick can signal before it.
constexpr std::int64_t kLastTickNs = 15'000'000;

// The loop start the signal was last sent for.
std::optional<LinkTiming> signalledLoopStart;

// The signal goes out on every tick at 99 %, and once in a pass too short
// for a tick to find it there. Before it, the decks that ask are told when
// the loop start they are to begin on is heard.
void signalSyncDecks(MyServer& server, int shown) {
    std::optional<LinkTiming> next;
    if (const auto loop = audio::nextLoopStart(channel))
        next = LinkTiming{loop->atNs, loop->looping ? loop->passNs : 0, loop->serverFrame};
    const std::int64_t ahead = next ? next->atNs - audio::monotonicNs() : INT64_MAX;
    const bool unsignalled = next && !(signalledLoopStart && sameLoopStart(*signalledLoopStart, *next));
    const bool signal = shown == 99 || (unsignalled && ahead < kLastTickNs);
    if (next && (signal || ahead <= kTellAheadNs))
        server.AdviseLoopStart(*next);
    if (signal) {
        server.Advise();
        if (next)
            signalledLoopStart = next;
    }
}

}  // namespace

// Every 10 ms: the master's signal at 99 % (and what it tells of its loop
// start), a sync deck's drop at 30 %, then the position display. The slider
// read at the start is the one the previous tick (or the performer) left
// there. A tape the signal started that passes 30 % between two ticks (a
// short one, or a late tick) has reached it all the same: otherwise a deck in
// once mode would hold its link, and show itself armed, for good.
void spoolwaveFrm::WxTimer1Timer(wxTimerEvent&) {
    const int shown = TapeSlider->GetValue();
    const bool reached30 = shown == 30 || (sync == 0 && m_lastShown < 30 && shown > 30);
    m_lastShown = shown;
    if (m_client == nullptr) {
        if (m_server != nullptr)
            signalSyncDecks(*m_server, shown);
    } else if (reached30) {
        delete m_client;  // closes the link without stopping its advise loop first
        m_client = nullptr;
        WxButton4->SetLabel("Sync");
    }
    if (m_network != nullptr)
        NetworkTick(reached30);

    const QWORD position = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    const QWORD length = BASS_ChannelGetLength(sam, BASS_POS_BYTE);
    // Unsigned 64-bit as the library counts, so a failed query (all bits set)
    // wraps to 0 %; an empty tape shows 0 rather than dividing by zero. The
    // slider's range bounds the low 32 bits, without asking the toolkit to.
    const QWORD percent = length == 0 ? 0 : position * 100 / length;
    TapeSlider->SetValue(std::clamp(static_cast<int>(static_cast<std::uint32_t>(percent)), 0, 100));

    if (BASS_ChannelIsActive(channel) != BASS_ACTIVE_PLAYING && TapeSlider->GetValue() == 0)
        WxStatusBar1->SetStatusText("Stopped", 1);
    armLoopStartVolume(*this);
}

}  // namespace spoolwave
