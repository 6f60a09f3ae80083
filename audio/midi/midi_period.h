// A period with MIDI events in it is rendered in pieces split at the events'
// frames: the mix up to an event's frame, then its change, then on. So a
// musical key's change lands on its event's very frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "midi_control.h"

namespace spoolwave::audio {

// One period's events, in frame order (as a JACK port buffer holds them).
class MidiEvents_RT {
public:
    virtual ~MidiEvents_RT() = default;
    virtual std::uint32_t count() const = 0;
    // False for an event that cannot be read.
    virtual bool event(std::uint32_t index, std::uint32_t& frame, const std::uint8_t*& data,
                       std::size_t& size) const = 0;
};

// render(from, to) renders the frames [from, to) of the period.
template <typename Render>
void renderSplitAtEvents_RT(MidiControl& midi, Mixer& mixer, const MidiEvents_RT& events, std::size_t frames,
                            Render&& render) {
    std::size_t done = 0;
    const std::uint32_t count = events.count();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t frame = 0;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        if (!events.event(i, frame, data, size))
            continue;
        const std::size_t at = std::clamp<std::size_t>(frame, done, frames);
        if (at > done) {
            render(done, at);
            done = at;
        }
        midi.take_RT(data, size, &mixer);
    }
    if (done < frames)
        render(done, frames);
}

} // namespace spoolwave::audio
