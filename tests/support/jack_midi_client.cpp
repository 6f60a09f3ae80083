/*
 * Sends and logs MIDI on a JACK graph, with the port work done in the process callback. send()
 * fills a one-message slot and raises pending_; the next onProcess writes the message, stores the
 * server frame it fell on and lowers pending_, which send() polls. Arrivals go into a fixed array
 * whose count is raised after the entry is filled, so received() can copy them while the callback
 * runs. With a single slot, calls to send() must not overlap.
 */
#include "jack_midi_client.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cstring>

#include "wait.h"

JackMidiClient::JackMidiClient() {
    jack_status_t status{};
    client_ = jack_client_open("spoolwave-test-midi", JackNoStartServer, &status);
    // JackNoStartServer makes the open fail where no server runs, instead of launching one. A
    // later failure closes the client and nulls it too, so ok() covers both cases.
    if (client_ == nullptr)
        return;
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (out_ == nullptr || in_ == nullptr || jack_set_process_callback(client_, onProcess, this) != 0 ||
        jack_set_xrun_callback(client_, onXrun, this) != 0 || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackMidiClient::~JackMidiClient() {
    if (client_ != nullptr)
        jack_client_close(client_);
}

bool JackMidiClient::sendTo(const std::string& port) {
    const int done = jack_connect(client_, jack_port_name(out_), port.c_str());
    // EEXIST means the ports are already connected, so patching twice counts as success.
    return done == 0 || done == EEXIST;
}

bool JackMidiClient::listenTo(const std::string& port) {
    const int done = jack_connect(client_, port.c_str(), jack_port_name(in_));
    return done == 0 || done == EEXIST;
}

std::int64_t JackMidiClient::send(const std::vector<std::uint8_t>& bytes, std::uint32_t offset,
                                  std::chrono::milliseconds timeout) {
    size_ = std::min<std::size_t>(bytes.size(), bytes_.size());
    std::copy_n(bytes.begin(), size_, bytes_.begin());
    offset_ = offset;
    sentFrame_.store(-1, std::memory_order_relaxed);
    // Raised last, with release order: the callback's acquire load then sees the bytes, size and
    // offset stored above.
    pending_.store(true, std::memory_order_release);
    waitFor([&] { return !pending_.load(std::memory_order_acquire); }, timeout);
    // Withdraws a message no period took, so it cannot go out later. If the callback took it just
    // after the wait ended, this finds false and the frame is still returned.
    if (pending_.exchange(false))
        return -1;
    return sentFrame_.load(std::memory_order_acquire);
}

std::vector<JackMidiClient::Received> JackMidiClient::received() const {
    const std::size_t count = receivedCount_.load(std::memory_order_acquire);
    return {received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(count)};
}

int JackMidiClient::onProcess(jack_nframes_t frames, void* self) {
    auto& client = *static_cast<JackMidiClient*>(self);
    const jack_nframes_t first = jack_last_frame_time(client.client_);
    void* out = jack_port_get_buffer(client.out_, frames);
    jack_midi_clear_buffer(out);
    if (client.pending_.load(std::memory_order_acquire)) {
        // An offset past the period lands on its last frame: 300 in a period of 256 becomes 255.
        const std::uint32_t offset = std::min<std::uint32_t>(client.offset_, frames - 1);
        // A refused write leaves sentFrame_ at -1, so send() reports that as it does a timeout.
        if (jack_midi_event_write(out, offset, client.bytes_.data(), client.size_) == 0)
            client.sentFrame_.store(static_cast<std::uint32_t>(first + offset), std::memory_order_relaxed);
        client.pending_.store(false, std::memory_order_release);
    }
    void* in = jack_port_get_buffer(client.in_, frames);
    const std::uint32_t count = jack_midi_get_event_count(in);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        const std::size_t n = client.receivedCount_.load(std::memory_order_relaxed);
        // Once the log is full the earliest events are kept and later ones dropped.
        if (n >= client.received_.size() || jack_midi_event_get(&event, in, i) != 0)
            continue;
        Received& received = client.received_[n];
        received.frame = first + event.time;
        // Longer events are cut to three bytes; shorter ones leave the rest zero.
        std::memcpy(received.bytes.data(), event.buffer, std::min<std::size_t>(event.size, received.bytes.size()));
        client.receivedCount_.store(n + 1, std::memory_order_release);
    }
    return 0;
}

int JackMidiClient::onXrun(void* self) {
    static_cast<JackMidiClient*>(self)->xruns_.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}
