/*
 * Carries MIDI events from the callback to the window's thread and keeps the two views of the deck
 * in step by counting events. take_RT reads an event, may change the sound at once, then queues
 * it; poll hands it to the window, and publish stamps the deck's state with the number polled.
 * showLights_RT works from the same mirror and writes only the lights that differ from what was
 * last sent.
 */
#include "midi_control.h"

#include "key_sound.h"
#include "mixer.h"

namespace spoolwave::audio {

MidiControl::MidiControl(std::vector<MidiBinding> bindings) : published_(DeckMirror{}.pack()) {
    setBindings(std::move(bindings));
}

void MidiControl::setBindings(std::vector<MidiBinding> bindings) {
    tables_.push_back(std::make_unique<const MidiTable>(std::move(bindings)));
    // The release store makes the whole table visible before its pointer is. Since older tables
    // stay allocated, a new one never reuses an address, which showLights_RT relies on when it
    // compares pointers to notice a swap.
    table_.store(tables_.back().get(), std::memory_order_release);
}

bool MidiControl::poll(ReceivedMidi& event) {
    if (!queue_.pop(event))
        return false;
    ++polled_;
    return true;
}

void MidiControl::publish(DeckMirror mirror) {
    mirror.handled = polled_;
    published_.store(mirror.pack(), std::memory_order_release);
}

// The window's word, once it has handled every event pushed; until then the
// callback's own copy, which already holds the presses the window has not.
DeckMirror MidiControl::mirror_RT() {
    const DeckMirror published = DeckMirror::unpack(published_.load(std::memory_order_acquire));
    // Tested for equality, not order, so it still works when the 32-bit counts wrap. With 5 pushed
    // and 4 handled the callback's copy stands; at 5 and 5 the window's replaces it.
    if (published.handled == pushed_)
        mirror_ = published;
    return mirror_;
}

void MidiControl::take_RT(const std::uint8_t* data, std::size_t size, Mixer* mixer) {
    const std::optional<MidiMessage> message = readMidi_RT(data, size, running_);
    if (!message)
        return;
    mirror_RT(); // the window's word, if it has caught up, before this event moves the copy on
    ReceivedMidi received;
    received.status = static_cast<std::uint8_t>((message->kind == MidiMessage::Kind::Note ? 0x90 : 0xB0) |
                                                message->channel);
    received.number = message->number;
    received.value = message->value;
    const MidiBinding* binding = table_.load(std::memory_order_acquire)->find_RT(*message);
    const bool pressed = message->kind == MidiMessage::Kind::Note && message->value > 0;
    if (binding != nullptr && binding->target == MidiBinding::Target::Key)
        received.key = binding->key;
    else if (binding != nullptr)
        received.slider = static_cast<std::uint8_t>(binding->target);
    // A change the window could not be told of would part the sound from
    // the deck: with the queue full, nothing is changed.
    if (binding != nullptr && binding->target == MidiBinding::Target::Key && pressed && mixer != nullptr &&
        !learning_.load(std::memory_order_acquire) && queue_.hasRoom()) {
        received.applied = pressKey_RT(binding->key, mirror_, *mixer);
    }
    // A released note with no binding is of no use to the window (learn
    // takes presses and controllers).
    if (!pressed && message->kind == MidiMessage::Kind::Note)
        return;
    // Only events that went in are counted. Counting a dropped one would put pushed_ ahead of
    // anything the window can poll, and mirror_RT would go on refusing the window's state.
    if (queue_.push(received))
        ++pushed_;
    else
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

void MidiControl::showLights_RT(const Mixer* mixer, std::uint32_t from, std::uint32_t frame, std::uint32_t rendered,
                                MidiOut_RT& out) {
    const MidiTable* table = table_.load(std::memory_order_acquire);
    if (table != litTable_ || refreshLights_.exchange(false, std::memory_order_acq_rel)) {
        litTable_ = table;
        // -1 equals neither 0 nor 1, so each light is sent again, whatever its state.
        shown_.fill(-1);
    }
    const DeckMirror mirror = mirror_RT();
    const LightStates states = lightStates_RT(mirror, mixer);
    std::uint32_t at = frame;
    if (states.loopStartTaken && mixer != nullptr && mirror.voice < kMaxVoices) {
        // Turns the loop start into an offset within the period. With 10240 frames mixed, 256 of
        // them rendered in this period, the period began at 9984, so a loop start at 10100 falls
        // on frame 116. One outside from..frame leaves the lights on `frame`.
        const std::int64_t periodStart = mixer->mixed_RT() - rendered;
        const std::int64_t loopStart = mixer->lastLoopStart_RT(mirror.voice) - periodStart;
        if (loopStart >= from && loopStart <= frame)
            at = static_cast<std::uint32_t>(loopStart);
    }
    const std::vector<MidiBinding>& bindings = table->bindings();
    for (std::size_t i = 0; i < bindings.size() && i < kMaxLights; ++i) {
        const MidiBinding& binding = bindings[i];
        const std::optional<Light> light =
            binding.source == MidiMessage::Kind::Note && binding.target == MidiBinding::Target::Key
                ? lightOf(binding.key)
                : std::nullopt;
        if (!light)
            continue;
        const bool on = states.on[static_cast<std::size_t>(*light)];
        if (shown_[i] == static_cast<std::int8_t>(on))
            continue;
        shown_[i] = static_cast<std::int8_t>(on);
        // A light needs one definite channel, so a binding for any channel sends on channel 0, the
        // first.
        const std::uint8_t channel = binding.channel == MidiBinding::kAnyChannel ? 0 : binding.channel & 0x0F;
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(0x90 | channel),
                                       static_cast<std::uint8_t>(binding.number),
                                       on ? binding.lightOn : binding.lightOff};
        out.write_RT(at, bytes, sizeof bytes);
    }
}

} // namespace spoolwave::audio
