#include "loop_start_volume.h"

#include <optional>

#include "loop_timing.h"
#include "spoolwaveFrm.h"

namespace spoolwave {

namespace {

// What the audio layer was last told, and for which channel.
HCHANNEL armedChannel = 0;
std::optional<float> armedVolume;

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

void armLoopStartVolume(const spoolwaveFrm& frame) {
    const std::optional<float> wanted = levelAtLoopStart(frame);
    if (channel == armedChannel && wanted == armedVolume)
        return;
    audio::setVolumeAtLoopStart(channel, wanted);
    armedChannel = channel;
    armedVolume = wanted;
}

}  // namespace spoolwave
