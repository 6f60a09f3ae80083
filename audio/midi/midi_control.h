// MIDI control of the deck: the callback's side and the window's.
//
// The callback reads each event at its frame: a musical key (key_sound.h) is
// changed in the sound there and then, and every event, changed or not, goes
// on to the window's thread through the PressQueue (handoff.h), where the
// key's own handler runs (as an echo where the sound is already changed) and
// a controller moves its slider. The bindings are a table the window builds
// and swaps in whole; the callback only reads the newest.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "deck_lights.h"
#include "deck_mirror.h"
#include "handoff.h"
#include "midi_table.h"

namespace spoolwave::audio {

class Mixer;

// Where the callback writes MIDI (the lights), in frame order within a period.
class MidiOut_RT {
public:
    virtual ~MidiOut_RT() = default;
    virtual void write_RT(std::uint32_t frame, const std::uint8_t* data, std::size_t size) = 0;
};

class MidiControl {
public:
    explicit MidiControl(std::vector<MidiBinding> bindings);

    // Window's thread. The new table is read from the callback's next event on.
    void setBindings(std::vector<MidiBinding> bindings);
    const std::vector<MidiBinding>& bindings() const { return tables_.back()->bindings(); }
    // While learning awaits a control, the callback changes nothing: every
    // event only goes on to the window.
    void setLearning(bool learning) { learning_.store(learning, std::memory_order_release); }
    // Any thread: every light is sent afresh (midi_out has a new connection).
    void refreshLights() { refreshLights_.store(true, std::memory_order_release); }
    // The next event the callback read; false when none waits.
    bool poll(ReceivedMidi& event);
    // The deck as it stands after the events polled so far have been handled.
    void publish(DeckMirror mirror);
    // Events the window could not be handed (its queue was full) since last asked.
    std::uint64_t takeDropped() { return dropped_.exchange(0, std::memory_order_relaxed); }

    // Callback: one event's bytes. With a mixer, a musical key's change is
    // made on the frame the mixer renders next; without one (a stream the
    // events have no frames in) the window makes it.
    void take_RT(const std::uint8_t* data, std::size_t size, Mixer* mixer);
    // The callback's copy of the deck, as of its latest event.
    DeckMirror mirror_RT();
    // Sends the light of each bound note whose state has changed, on frame
    // `frame` of the period, which the mixer has rendered up to `rendered`
    // (a loop start taken in [from, frame] is sent on its own frame). With
    // no mixer (its stream has no frames here), as the window last said.
    void showLights_RT(const Mixer* mixer, std::uint32_t from, std::uint32_t frame, std::uint32_t rendered,
                       MidiOut_RT& out);

    // How many bound notes show a light at most.
    static constexpr std::size_t kMaxLights = 256;

private:
    std::vector<std::unique_ptr<const MidiTable>> tables_; // every table made, kept while the callback may read it
    std::atomic<const MidiTable*> table_{nullptr};
    PressQueue queue_;
    std::atomic<std::uint64_t> published_;
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<bool> learning_{false};
    std::atomic<bool> refreshLights_{false};
    std::uint32_t polled_ = 0;  // window's thread
    std::uint32_t pushed_ = 0;  // callback's
    DeckMirror mirror_;         // callback's
    std::uint8_t running_ = 0;  // callback's: the port's running status
    // Callback's: the table the lights were last sent for, and what each of
    // its lit notes last showed (-1: nothing sent yet).
    const MidiTable* litTable_ = nullptr;
    std::array<std::int8_t, kMaxLights> shown_{};
};

} // namespace spoolwave::audio
