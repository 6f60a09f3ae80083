#include "loop_timing.h"

#include <algorithm>
#include <cmath>

#include "engine.h"

namespace spoolwave::audio {

namespace {

// A start needs this much stream ahead of what is mixed: the largest block
// the output may be rendering while the command waits, and the ramp over
// which a sounding tape fades out before its first frame.
std::int64_t leadFrames(Engine& e) {
    const int rate = e.output().rate();
    const std::int64_t block = static_cast<std::int64_t>(std::max(e.output().bufferMs(), e.output().periodMs())) *
                               rate / 1000;
    return block + e.mixer().rampFrames() + rate / 500;
}

std::optional<std::size_t> channelSlot(Engine*& e, HCHANNEL channel) {
    e = engine();
    if (e == nullptr || e->lost())
        return std::nullopt;
    return e->handles().channel(channel);
}

} // namespace

std::optional<LoopStartTime> nextLoopStart(HCHANNEL channel) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    if (!slot || !e->mixer().timing().known())
        return std::nullopt;
    const auto start = e->channels().nextLoopStart(*slot);
    if (!start)
        return std::nullopt;
    const StreamTiming& timing = e->mixer().timing();
    return LoopStartTime{timing.heardNs(start->frame), timing.durationNs(start->passFrames), start->loop,
                         timing.serverFrame(start->frame)};
}

std::optional<std::int64_t> passNs(HCHANNEL channel) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    if (!slot || !e->mixer().timing().known())
        return std::nullopt;
    return e->mixer().timing().durationNs(e->handles()[*slot].tape->frames());
}

std::optional<std::int64_t> playFromStartAt(HCHANNEL channel, std::int64_t atNs, std::int64_t passNs,
                                            std::optional<std::uint32_t> serverFrame) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    if (!slot || !e->mixer().timing().known())
        return std::nullopt;
    // Where the mix is sure to stand when the command arrives; the callback
    // places the start itself from the moment, against its own timing then.
    const StreamTiming& timing = e->mixer().timing();
    const std::int64_t earliestNs = timing.heardNs(timing.mixed() + leadFrames(*e));
    if (atNs < earliestNs && passNs > 0) {
        const std::int64_t passes = (earliestNs - atNs + passNs - 1) / passNs;
        atNs += passes * passNs;
        if (serverFrame)
            *serverFrame += static_cast<std::uint32_t>(passes * timing.framesIn(passNs));
    }
    if (!e->channels().playAt(*slot, atNs, passNs, serverFrame))
        return std::nullopt;
    return std::max(atNs, earliestNs);
}

bool moveWaitingStart(HCHANNEL channel, std::int64_t atNs, std::optional<std::uint32_t> serverFrame) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    return slot && e->channels().moveWaitingStart(*slot, atNs, serverFrame);
}

bool setVolumeAtLoopStart(HCHANNEL channel, std::optional<float> volume) {
    Engine* e = nullptr;
    const auto slot = channelSlot(e, channel);
    if (!slot || (volume && !std::isfinite(*volume)))
        return false;
    if (volume)
        volume = std::clamp(*volume, 0.0f, 1.0f);
    return e->channels().setVolumeAtLoopStart(*slot, volume);
}

} // namespace spoolwave::audio
