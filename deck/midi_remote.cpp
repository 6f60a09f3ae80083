/*
 * Carries MIDI events from the audio side to the deck's own key handler and sliders, on a timer of
 * the GUI thread. Each tick takes a batch, acts on the events in order and publishes the deck's
 * state back after each, so that the two sides stay in step. With a learn path, an event met while
 * a control is awaited goes to the learner first, and a flag keeps what MIDI itself presses or
 * drags from being learnt.
 */
#include "midi_remote.h"

#include <algorithm>
#include <cstdio>

#include "midi_access.h"
#include "slider_drag.h"
#include "spoolwaveFrm.h"

namespace spoolwave {
namespace {

constexpr int kTickMs = 5;

}  // namespace

// A range that goes below zero is scaled in two halves, because 0..127 has no exact middle: for
// -100..100, 64 gives 0, 127 gives 6331 / 63 = 100 and 0 gives -100. Other ranges are scaled in
// one piece: for 0..100, 64 gives 6463 / 127 = 50. The number added before each division makes it
// round to the nearest.
int sliderValueOf(int controllerValue, int lowest, int highest) {
    const int value = std::clamp(controllerValue, 0, 127);
    const int middle = (lowest + highest) / 2;
    if (lowest < 0 && value >= 64)
        return middle + ((value - 64) * (highest - middle) + 31) / 63;
    if (lowest < 0)
        return lowest + (value * (middle - lowest) + 32) / 64;
    return lowest + (value * (highest - lowest) + 63) / 127;
}

MidiRemote::MidiRemote(spoolwaveFrm& frame, audio::MidiControl& midi, const std::string& learnPath)
    : frame_(frame), midi_(midi) {
    if (!learnPath.empty()) {
        learn_ = std::make_unique<MidiLearn>(frame, midi, learnPath);
        frame_.m_keyWatcher = [this](int code) { return !acting_ && learn_->keyPressed(code); };
        for (wxSlider* slider : {frame_.WxSlider1, frame_.PanSlider, frame_.TapeSlider})
            slider->Bind(wxEVT_SCROLL_THUMBTRACK, &MidiRemote::onSliderDrag, this);
    } else {
        showSourceWord();
    }
    tick_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { drain(); });
    publish();
    tick_.Start(kTickMs, wxTIMER_CONTINUOUS);
}

// The key watcher and the sliders' handlers point at this object, so they are taken off the frame,
// which must still exist here.
MidiRemote::~MidiRemote() {
    tick_.Stop();
    if (learn_ != nullptr) {
        frame_.m_keyWatcher = nullptr;
        for (wxSlider* slider : {frame_.WxSlider1, frame_.PanSlider, frame_.TapeSlider})
            slider->Unbind(wxEVT_SCROLL_THUMBTRACK, &MidiRemote::onSliderDrag, this);
    }
}

// The performer's drag makes the slider what the next controller binds to;
// the slider moves as always.
void MidiRemote::onSliderDrag(wxScrollEvent& event) {
    event.Skip();
    if (acting_)
        return;
    using Target = audio::MidiBinding::Target;
    const wxObject* slider = event.GetEventObject();
    learn_->sliderMoved(slider == frame_.WxSlider1 ? Target::Level
                        : slider == frame_.PanSlider ? Target::Pan
                                                     : Target::Position);
}

// A key may run an event loop of its own (Open's file chooser): meanwhile
// the events wait, as the keys do.
void MidiRemote::drain() {
    if (draining_)
        return;
    draining_ = true;
    audio::ReceivedMidi event;
    // What exceeds the batch waits for the next tick, so that the window gets its turn.
    for (int done = 0; done < kBatch && midi_.poll(event); ++done) {
        act(event);
        publish();
    }
    // Done even when no event was taken: a key or the mouse may have changed the deck since the
    // last tick.
    publish();
    if (learn_ == nullptr)
        showSourceWord();
    draining_ = false;
    if (const auto dropped = midi_.takeDropped())
        std::fprintf(stderr, "spoolwave: MIDI: dropped %llu events that came faster than the deck takes them\n",
                     static_cast<unsigned long long>(dropped));
}

void MidiRemote::showSourceWord() {
    const std::string word = audio::midiSourceWord();
    if (word == shownWord_)
        return;
    shownWord_ = word;
    frame_.WxStatusBar1->showMidiWord(word);
}

void MidiRemote::act(const audio::ReceivedMidi& event) {
    if (learn_ != nullptr && learn_->awaitingControl()) {
        // Made before learning awaited a control: the deck still follows it.
        const bool made = event.applied;
        learn_->controlMoved(event);
        if (!made)
            return;
    }
    acting_ = true;
    actOnDeck(event);
    acting_ = false;
}

void MidiRemote::actOnDeck(const audio::ReceivedMidi& event) {
    if (event.key != 0) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = event.key;
        if (event.applied) {
            // Lives just as long as this one handler call, so that later key presses are not taken
            // for echoes.
            const audio::EchoOfMidi echo;
            frame_.OnKeyDown(key);
        } else {
            frame_.OnKeyDown(key);
        }
        return;
    }
    using Target = audio::MidiBinding::Target;
    switch (static_cast<Target>(event.slider)) {
    case Target::Level:
        dragSlider(*frame_.WxSlider1, sliderValueOf(event.value, 0, 100));
        break;
    case Target::Pan:
        dragSlider(*frame_.PanSlider, sliderValueOf(event.value, -100, 100));
        break;
    case Target::Position:
        dragSlider(*frame_.TapeSlider, sliderValueOf(event.value, 0, 100));
        break;
    case Target::Key:
        break;
    }
}

void MidiRemote::publish() {
    const bool running = frame_.FadeOutTimer->IsRunning();
    audio::DeckMirror mirror;
    mirror.voice = audio::voiceOf(channel);
    mirror.sliderUp = frame_.WxSlider1->GetValue() > 0;
    mirror.muteMark = check_vol != 0;
    mirror.digitsSetLevel = what == "d" || what == "u";
    // The letter alone does not mean armed: the envelope's timer must be running too.
    mirror.unmuteArmed = running && what == "j";
    mirror.muteArmed = running && what == "jj";
    mirror.onePassArmed = running && what == "k";
    mirror.master = frame_.m_server != nullptr;
    mirror.syncArmed = sync == 1 || frame_.m_sessionArmed;
    mirror.playing = BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING;
    // In tenths of a percent, rounded: a vol of 33.33 gives 333.8, cut to 333. The clamp keeps a
    // negative value from reaching the unsigned cast.
    mirror.levelPermille = static_cast<std::uint32_t>(std::clamp(vol, 0.0f, 100.0f) * 10.0f + 0.5f);
    midi_.publish(mirror);
}

}  // namespace spoolwave
