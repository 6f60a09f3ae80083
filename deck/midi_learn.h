// MIDI learn (--midi-learn=FILE). The status bar asks for a key ("Learn:
// press a key"); the key pressed, which acts as always, or a slider moved,
// is what the next control binds to ("Learn: move a control"); the next note
// pressed or controller moved on midi_in is bound to it, its line added to
// FILE and the binding taken at once, and learning asks for the next key.
// While a control is awaited, MIDI changes nothing on the deck. Escape ends
// learning at once; the bindings learnt stay.
#pragma once

#include <optional>
#include <string>

#include "midi_control.h"

namespace spoolwave {

class spoolwaveFrm;

class MidiLearn {
public:
    MidiLearn(spoolwaveFrm& frame, audio::MidiControl& midi, std::string path);

    bool learning() const { return learning_; }
    bool awaitingControl() const { return learning_ && target_.has_value(); }
    // A key pressed at the window (not by MIDI). True when learning takes it
    // (Escape); any other key becomes the one to learn and acts as always.
    bool keyPressed(int code);
    void sliderMoved(audio::MidiBinding::Target slider);
    // A MIDI event while a control is awaited: a note for a key, a controller for a slider.
    void controlMoved(const audio::ReceivedMidi& event);

private:
    void await(std::optional<audio::MidiBinding> target);

    spoolwaveFrm& frame_;
    audio::MidiControl& midi_;
    std::string path_;
    bool learning_ = true;
    std::optional<audio::MidiBinding> target_; // what the next control binds to
};

}  // namespace spoolwave
