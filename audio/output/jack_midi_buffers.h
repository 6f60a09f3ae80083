// A JACK MIDI port's buffer for one period, as the MIDI control reads and
// writes it (midi_period.h, midi_control.h).
#pragma once

#include <jack/midiport.h>

#include "midi_control.h"
#include "midi_period.h"

namespace spoolwave::audio {

class JackMidiEvents final : public MidiEvents_RT {
public:
    explicit JackMidiEvents(void* buffer) : buffer_(buffer) {}
    std::uint32_t count() const override { return buffer_ != nullptr ? jack_midi_get_event_count(buffer_) : 0; }
    bool event(std::uint32_t index, std::uint32_t& frame, const std::uint8_t*& data, std::size_t& size) const override {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, buffer_, index) != 0)
            return false;
        frame = event.time;
        data = event.buffer;
        size = event.size;
        return true;
    }

private:
    void* buffer_;
};

// Cleared for the period; what the buffer cannot hold is dropped.
class JackMidiOut final : public MidiOut_RT {
public:
    explicit JackMidiOut(void* buffer) : buffer_(buffer) { jack_midi_clear_buffer(buffer_); }
    void write_RT(std::uint32_t frame, const std::uint8_t* data, std::size_t size) override {
        jack_midi_event_write(buffer_, frame, data, size);
    }

private:
    void* buffer_;
};

} // namespace spoolwave::audio
