// MIDI control for a deck that plays through PulseAudio: a JACK client with
// midi_in and midi_out alone, opened when a JACK server runs. Its events have
// no frames in the PulseAudio stream, so none is made in the sound here: each
// goes to the window at once and acts there as its key or slider does. The
// pads' lights follow the deck as the window last said it stands.
#pragma once

#include <jack/jack.h>

#include <memory>
#include <string>

namespace spoolwave::audio {

class MidiControl;

class JackMidiOnly {
public:
    // Null, printing nothing, when no JACK server runs.
    static std::unique_ptr<JackMidiOnly> open(const std::string& name, MidiControl& midi);
    ~JackMidiOnly();
    JackMidiOnly(const JackMidiOnly&) = delete;
    JackMidiOnly& operator=(const JackMidiOnly&) = delete;

    const std::string& clientName() const { return name_; }

private:
    explicit JackMidiOnly(MidiControl& midi) : midi_(midi) {}
    static int onProcess(jack_nframes_t frames, void* self);
    static void onConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self);

    MidiControl& midi_;
    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::string name_;
};

} // namespace spoolwave::audio
