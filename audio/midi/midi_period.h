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

// render(from, to) renders the frames [from, to) of the period. With
// `lights`, each change of a pad's light is sent there on its frame.
template <typename Render>
void renderSplitAtEvents_RT(MidiControl& midi, Mixer& mixer, const MidiEvents_RT& events, std::size_t frames,
                            Render&& render, MidiOut_RT* lights = nullptr) {
    const auto show = [&](std::size_t from, std::size_t frame, std::size_t rendered) {
        if (lights != nullptr)
            midi.showLights_RT(&mixer, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(frame),
                               static_cast<std::uint32_t>(rendered), *lights);
    };
    std::size_t done = 0;
    const std::uint32_t count = events.count();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t frame = 0;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        if (!events.event(i, frame, data, size))
            continue;
        const std::size_t at = std::clamp<std::size_t>(frame, done, std::max<std::size_t>(frames, 1) - 1);
        if (at > done) {
            render(done, at);
            show(done, at - 1, at);
            done = at;
        }
        midi.take_RT(data, size, &mixer);
        show(at, at, at);
    }
    if (done < frames) {
        render(done, frames);
        show(done, frames - 1, frames);
    }
}

} // namespace spoolwave::audio
