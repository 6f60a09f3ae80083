// MIDI control (--midi, --midi-map): the window's side. Every few
// milliseconds it takes the events the audio callback read (midi_control.h):
// a bound note runs its key's handler, as an echo where the callback has
// already changed the sound on the event's frame, and a bound controller
// drags its slider. After each, and on every tick, it tells the callback how
// the deck stands, so the next press the callback makes follows the deck.
#pragma once

#include <wx/slider.h>
#include <wx/timer.h>

#include <memory>
#include <string>

#include "midi_control.h"
#include "midi_learn.h"

namespace spoolwave {

class spoolwaveFrm;

class MidiRemote {
public:
    // learnPath: where MIDI learn adds what it learns; empty: no learning.
    MidiRemote(spoolwaveFrm& frame, audio::MidiControl& midi, const std::string& learnPath);
    ~MidiRemote();
    MidiRemote(const MidiRemote&) = delete;
    MidiRemote& operator=(const MidiRemote&) = delete;

    // Takes what waits now (the timer does this on its own).
    void drain();
    // Where MIDI comes from, in the status bar, when it has changed: a deck
    // started before its sound server has MIDI once the server answers.
    void showSourceWord();

    // How many events act in one turn of the GUI thread.
    static constexpr int kBatch = 64;

private:
    void act(const audio::ReceivedMidi& event);
    void actOnDeck(const audio::ReceivedMidi& event);
    void publish();
    void onSliderDrag(wxScrollEvent& event);

    spoolwaveFrm& frame_;
    audio::MidiControl& midi_;
    std::unique_ptr<MidiLearn> learn_;
    std::string shownWord_;
    wxTimer tick_;
    bool draining_ = false;
    bool acting_ = false; // a MIDI event acts on the deck: what it presses and drags is no one's to learn
};

// A controller's value 0..127 on a slider's range (pan: 64 is the middle).
int sliderValueOf(int controllerValue, int lowest, int highest);

}  // namespace spoolwave
