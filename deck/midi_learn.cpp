/*
 * Binds keys and sliders to MIDI controls in two steps: the performer first names a target, then
 * the next control of the fitting kind completes it. Whether a target is held tells which step it
 * is, and one helper moves between the steps, setting the MIDI layer's learning flag and the
 * prompt along with it. A finished binding goes to the file first and to the live bindings second,
 * then the exchange starts over, until Escape.
 */
#include "midi_learn.h"

#include <cstdio>
#include <fstream>

#include "midi_access.h"
#include "midi_map_file.h"
#include "spoolwaveFrm.h"

namespace spoolwave {

using Target = audio::MidiBinding::Target;

MidiLearn::MidiLearn(spoolwaveFrm& frame, audio::MidiControl& midi, std::string path)
    : frame_(frame), midi_(midi), path_(std::move(path)) {
    await(std::nullopt);
}

bool MidiLearn::keyPressed(int code) {
    if (!learning_)
        return false;
    if (code == WXK_ESCAPE) {
        learning_ = false;
        target_.reset();
        midi_.setLearning(false);
        frame_.WxStatusBar1->showMidiWord(audio::midiSourceWord());
        return true;
    }
    // A key whose name does not give a code back cannot be learnt; it still acts, and the step
    // stays as it was.
    if (audio::midiKeyCode(audio::midiKeyName(code)) == 0)
        return false;
    audio::MidiBinding binding;
    binding.target = Target::Key;
    binding.key = code;
    await(binding);
    return false;
}

void MidiLearn::sliderMoved(Target slider) {
    if (!learning_)
        return;
    audio::MidiBinding binding;
    binding.source = audio::MidiMessage::Kind::Controller;
    binding.target = slider;
    await(binding);
}

void MidiLearn::controlMoved(const audio::ReceivedMidi& event) {
    if (!awaitingControl())
        return;
    // The high half of the status byte is the kind, the low half the channel: 0x93 is a note on
    // channel 3, counted from 0.
    const bool note = (event.status & 0xF0) == 0x90;
    audio::MidiBinding binding = *target_;
    if (note != (binding.target == Target::Key)) {
        frame_.WxStatusBar1->showMidiWord(note ? "Learn: move a knob or fader" : "Learn: press a pad");
        return;
    }
    binding.source = note ? audio::MidiMessage::Kind::Note : audio::MidiMessage::Kind::Controller;
    binding.number = event.number;
    binding.channel = event.status & 0x0F;
    const std::string line = audio::midiMapLine(binding);
    std::ofstream file(path_, std::ios::app);
    // A failed write returns with the target still held, so moving the control again tries again;
    // the live bindings are untouched.
    if (!(file << line << '\n' << std::flush)) {
        std::fprintf(stderr, "spoolwave: MIDI learn: cannot write %s\n", path_.c_str());
        frame_.WxStatusBar1->showMidiWord("Learn: cannot write the file");
        return;
    }
    std::vector<audio::MidiBinding> bindings = midi_.bindings();
    bindings.push_back(binding);
    midi_.setBindings(std::move(bindings));
    await(std::nullopt);
}

void MidiLearn::await(std::optional<audio::MidiBinding> target) {
    target_ = std::move(target);
    midi_.setLearning(target_.has_value());
    frame_.WxStatusBar1->showMidiWord(target_ ? "Learn: move a control" : "Learn: press a key");
}

}  // namespace spoolwave
