/*
 * Runs a JACK client that passes incoming MIDI to the MidiControl and writes the pads' lights
 * back. Once open() has activated it, JACK calls onProcess and onConnect with the object's
 * address, so the object must stay where it is until the destructor has closed the client. The
 * MidiControl is held by reference and has to outlive it.
 */
#include "jack_midi_only.h"

#include "jack_midi_buffers.h"

namespace spoolwave::audio {

namespace {

void quiet(const char*) {}

} // namespace

std::unique_ptr<JackMidiOnly> JackMidiOnly::open(const std::string& name, MidiControl& midi) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    // Owned from here on, so each early return below also closes a client that was opened.
    std::unique_ptr<JackMidiOnly> client(new JackMidiOnly(midi));
    jack_status_t status{};
    client->client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client->client_ == nullptr)
        return nullptr;
    // The server may have altered the name to make it unique, so the one it gave is read back.
    client->name_ = jack_get_client_name(client->client_);
    client->in_ = jack_port_register(client->client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    client->out_ = jack_port_register(client->client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // Activation comes last: the callbacks have to be set on an inactive client, and onProcess
    // uses both ports.
    if (client->in_ == nullptr || client->out_ == nullptr ||
        jack_set_process_callback(client->client_, onProcess, client.get()) != 0 ||
        jack_set_port_connect_callback(client->client_, onConnect, client.get()) != 0 ||
        jack_activate(client->client_) != 0)
        return nullptr;
    return client;
}

// Closing deactivates first: once it returns the callback never runs again.
JackMidiOnly::~JackMidiOnly() {
    if (client_ != nullptr)
        jack_client_close(client_);
}

int JackMidiOnly::onProcess(jack_nframes_t frames, void* self) {
    auto& client = *static_cast<JackMidiOnly*>(self);
    const JackMidiEvents events(jack_port_get_buffer(client.in_, frames));
    for (std::uint32_t i = 0; i < events.count(); ++i) {
        std::uint32_t frame = 0;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        if (events.event(i, frame, data, size))
            client.midi_.take_RT(data, size, nullptr);
    }
    // Done in periods without events too, since the output buffer must be cleared each time.
    JackMidiOut lights(jack_port_get_buffer(client.out_, frames));
    client.midi_.showLights_RT(nullptr, 0, 0, 0, lights);
    return 0;
}

// A controller patched in (again) is told every light at once.
void JackMidiOnly::onConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self) {
    auto& client = *static_cast<JackMidiOnly*>(self);
    const jack_port_t* out = client.out_;
    // JACK reports connections between any ports in the graph, and ours may be either end;
    // disconnections are passed over.
    if (connected != 0 && out != nullptr &&
        (jack_port_by_id(client.client_, a) == out || jack_port_by_id(client.client_, b) == out))
        client.midi_.refreshLights();
}

} // namespace spoolwave::audio
