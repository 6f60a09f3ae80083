#include "loop_start_volume.h"

#include <optional>

#include "loop_timing.h"
#include "spoolwaveFrm.h"

namespace spoolwave {

namespace {

// The level the armed envelope's step will set at the loop start, if any.
std::optional<float> levelAtLoopStart(const spoolwaveFrm& frame) {
    if (!frame.FadeOutTimer->IsRunning())
        return std::nullopt;
    if (what == "jj" && check_vol == 0)
        return 0.0f;
    if ((what == "j" && check_vol != 0) || what == "k")
        return vol / 100;
    return std::nullopt;
}

}  // namespace

void armLoopStartVolume(spoolwaveFrm& frame) {
    const std::optional<float> wanted = levelAtLoopStart(frame);
    if (channel == frame.m_loopStartVolumeChannel && wanted == frame.m_loopStartVolume)
        return;
    audio::setVolumeAtLoopStart(channel, wanted);
    frame.m_loopStartVolumeChannel = channel;
    frame.m_loopStartVolume = wanted;
}

}  // namespace spoolwave
