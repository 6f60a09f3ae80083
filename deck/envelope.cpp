// The envelope engine: one step per tick of FadeOutTimer, chosen by `what`.
// Fades step the level by 1; the loop-start and one-pass states poll the
// position for the loop start (0..4) or the end of a pass (96..100).
#include <cstdlib>

#include "deck_colours.h"
#include "spoolwaveFrm.h"

namespace spoolwave {
namespace {

constexpr int kLoopStartEnd = 4;  // positions 0..4 count as the loop start
constexpr int kPassEnd = 95;      // past this a one pass mutes again

// `vol` keeps any fraction the slider cannot show, and so does the channel.
void RestoreLevel(spoolwaveFrm& frame) {
    frame.WxSlider1->SetValue(static_cast<int>(vol));
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, vol / 100);
}

// `vol` stays as the level to return to.
void Mute(spoolwaveFrm& frame) {
    check_vol = vol;
    frame.WxSlider1->SetValue(0);
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, 0.0f);
}

void EndEnvelope(spoolwaveFrm& frame) {
    frame.FadeOutTimer->Stop();
    what = "d";
}

// The fade ends only on an exact match, so a limit above the level (on the
// way down) is passed by and the fade runs on to 0.
void FadeStep(spoolwaveFrm& frame, float step, int limit, float end) {
    const float level = static_cast<float>(frame.WxSlider1->GetValue()) + step;
    vol = level;
    frame.WxSlider1->SetValue(static_cast<int>(level));
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, vol / 100);
    frame.VolText->SetLabel(wxString::Format("%i", frame.WxSlider1->GetValue()));
    frame.LimitText->SetLabel(wxString::Format("%i", limit));
    if (vol == static_cast<float>(limit) || vol == end) {
        EndEnvelope(frame);
        frame.VolText->SetLabel("");
        frame.LimitText->SetLabel("");
    }
}

void FadeInStep(spoolwaveFrm& frame) {
    FadeStep(frame, 1, fadein_limit, 100);
    if (check_vol != 0) {
        frame.SetDeckBackground(frame.ModeColour());
        check_vol = 0;
    }
}

bool AtLoopStart(const spoolwaveFrm& frame) { return frame.TapeSlider->GetValue() <= kLoopStartEnd; }

// A mark that no longer fits the armed state ends it, but a loop start seen
// in this same tick still acts.
void LoopStartUnmuteStep(spoolwaveFrm& frame) {
    if (check_vol == 0)
        EndEnvelope(frame);
    if (!AtLoopStart(frame))
        return;
    EndEnvelope(frame);
    check_vol = 0;
    RestoreLevel(frame);
    frame.SetDeckBackground(frame.ModeColour());
}

void LoopStartMuteStep(spoolwaveFrm& frame) {
    if (check_vol != 0)
        EndEnvelope(frame);
    if (!AtLoopStart(frame))
        return;
    EndEnvelope(frame);
    Mute(frame);
    frame.SetDeckBackground(kMuteColour);
}

void OnePassWaitingStep(spoolwaveFrm& frame) {
    if (!AtLoopStart(frame))
        return;
    what = "kk";
    check_vol = 0;
    RestoreLevel(frame);
    frame.SetDeckBackground(frame.WxToggleButton1->GetValue() ? kOnceColour : kOnePassColour);
}

void OnePassPlayingStep(spoolwaveFrm& frame) {
    if (frame.TapeSlider->GetValue() <= kPassEnd)
        return;
    EndEnvelope(frame);
    Mute(frame);
    frame.SetDeckBackground(frame.WxToggleButton1->GetValue() ? kOnceColour : kMuteColour);
}

// A pass that has ended is started again after a random pause; the colour is
// drawn before the next pause.
void RandomPlayStep(spoolwaveFrm& frame) {
    if (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING)
        return;
    BASS_ChannelPlay(channel, 1);
    frame.WxStatusBar1->SetStatusText("Playing", 1);
    const int green = 137 + rand() % 50;
    frame.SetDeckBackground(wxColour(0, static_cast<unsigned char>(green), 24));
    frame.FadeOutTimer->Start(rand() % 20000 + 1, wxTIMER_CONTINUOUS);
}

}  // namespace

void spoolwaveFrm::FadeOutTimerTimer(wxTimerEvent&) {
    if (what == "f")
        FadeStep(*this, -1, fadeout_limit, 0);
    else if (what == "i")
        FadeInStep(*this);
    else if (what == "j")
        LoopStartUnmuteStep(*this);
    else if (what == "jj")
        LoopStartMuteStep(*this);
    else if (what == "k")
        OnePassWaitingStep(*this);
    else if (what == "kk")
        OnePassPlayingStep(*this);
    else if (what == "u")
        RandomPlayStep(*this);
}

// Nothing steps in state "r": the timer ticks idly until Stop or a key replaces it.
void spoolwaveFrm::Release(int interval) {
    what = "r";
    FadeOutTimer->Start(interval, wxTIMER_CONTINUOUS);
}

}  // namespace spoolwave
