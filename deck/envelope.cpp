// The envelope engine: one step per tick of FadeOutTimer, chosen by `what`.
// Fades step the level by 1; the loop-start and one-pass states poll the
// position for the loop start (0..4) or the end of a pass (96..100).
#include <algorithm>
#include <cstdlib>

#include "deck_colours.h"
#include "loop_start_volume.h"
#include "spoolwaveFrm.h"

namespace spoolwave {
namespace {

constexpr int kLoopStartEnd = 4;  // positions 0..4 count as the loop start
constexpr int kPassEnd = 95;      // past this a one pass mutes again

// `vol` stays as the level to return to.
void mute(spoolwaveFrm& frame) {
    check_vol = vol;
    frame.WxSlider1->SetValue(0);
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, 0.0f);
}

void endEnvelope(spoolwaveFrm& frame) {
    frame.FadeOutTimer->Stop();
    what = "d";
}

// The fade ends only on an exact match, so a limit above the level (on the
// way down) is passed by and the fade runs on to 0. It goes no further than
// the slider's end, and ends there: begun at that end, on its first tick.
void fadeStep(spoolwaveFrm& frame, float step, int limit, float end) {
    vol = std::clamp(static_cast<float>(frame.WxSlider1->GetValue()) + step, 0.0f, 100.0f);
    frame.ShowLevel();
    frame.VolText->SetLabel(wxString::Format("%i", frame.WxSlider1->GetValue()));
    frame.LimitText->SetLabel(wxString::Format("%i", limit));
    if (vol == static_cast<float>(limit) || vol == end) {
        endEnvelope(frame);
        frame.ClearEnvelopeTexts();
    }
}

void fadeInStep(spoolwaveFrm& frame) {
    fadeStep(frame, 1, fadein_limit, 100);
    if (check_vol != 0) {
        frame.SetDeckBackground(frame.ModeColour());
        check_vol = 0;
    }
}

bool atLoopStart(const spoolwaveFrm& frame) { return frame.TapeSlider->GetValue() <= kLoopStartEnd; }

// A mark that no longer fits the armed state ends it, but a loop start seen
// in this same tick still acts.
void loopStartUnmuteStep(spoolwaveFrm& frame) {
    if (check_vol == 0)
        endEnvelope(frame);
    if (!atLoopStart(frame))
        return;
    endEnvelope(frame);
    check_vol = 0;
    frame.ShowLevel();
    frame.SetDeckBackground(frame.ModeColour());
}

void loopStartMuteStep(spoolwaveFrm& frame) {
    if (check_vol != 0)
        endEnvelope(frame);
    if (!atLoopStart(frame))
        return;
    endEnvelope(frame);
    mute(frame);
    frame.SetDeckBackground(kMuteColour);
}

void onePassWaitingStep(spoolwaveFrm& frame) {
    if (!atLoopStart(frame))
        return;
    what = "kk";
    check_vol = 0;
    frame.ShowLevel();
    frame.SetDeckBackground(frame.WxToggleButton1->GetValue() ? kOnceColour : kOnePassColour);
}

void onePassPlayingStep(spoolwaveFrm& frame) {
    if (frame.TapeSlider->GetValue() <= kPassEnd)
        return;
    endEnvelope(frame);
    mute(frame);
    frame.SetDeckBackground(frame.WxToggleButton1->GetValue() ? kOnceColour : kMuteColour);
}

// A pass that has ended is started again after a random pause; the colour is
// drawn before the next pause.
void randomPlayStep(spoolwaveFrm& frame) {
    if (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING)
        return;
    BASS_ChannelPlay(channel, 1);
    frame.WxStatusBar1->showTransport("Playing");
    const int green = 137 + rand() % 50;
    frame.SetDeckBackground(wxColour(0, static_cast<unsigned char>(green), 24));
    frame.FadeOutTimer->Start(rand() % 20000 + 1, wxTIMER_CONTINUOUS);
}

}  // namespace

void spoolwaveFrm::FadeOutTimerTimer(wxTimerEvent&) {
    if (what == "f")
        fadeStep(*this, -1, fadeout_limit, 0);
    else if (what == "i")
        fadeInStep(*this);
    else if (what == "j")
        loopStartUnmuteStep(*this);
    else if (what == "jj")
        loopStartMuteStep(*this);
    else if (what == "k")
        onePassWaitingStep(*this);
    else if (what == "kk")
        onePassPlayingStep(*this);
    else if (what == "u")
        randomPlayStep(*this);
    armLoopStartVolume(*this);
}

// The level and limit of a fade, or "random play": they belong to the envelope
// that wrote them and go with it.
void spoolwaveFrm::ClearEnvelopeTexts() {
    VolText->SetLabel("");
    LimitText->SetLabel("");
}

// Nothing steps in state "r": the timer ticks idly until Stop or a key replaces it.
void spoolwaveFrm::Release(int interval) {
    what = "r";
    FadeOutTimer->Start(interval, wxTIMER_CONTINUOUS);
}

}  // namespace spoolwave
