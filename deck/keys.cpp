// The key map: every key-down of the deck window and its controls lands here.
// Only the key code is read, so Shift, Control and Alt change nothing, and the
// event is never skipped: a focused control never acts on a key itself.
#include "deck_colours.h"
#include "envelope_keys.h"
#include "spoolwaveFrm.h"

namespace spoolwave {
namespace {

// Physical keys as GTK reports them beside the codes other ports use: the key
// left of "1" arrives as "`" (also with Shift), "=" carries "+".
constexpr int kGraveKey = '`';
constexpr int kTildeKey = '~';
constexpr int kMinusKey = '-';
constexpr int kEqualsKey = '=';
constexpr int kPlusKey = '+';

// Space: a playing tape goes back to its start and waits there; otherwise it plays.
void PlayStopKey(spoolwaveFrm& frame) {
    if (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING) {
        BASS_ChannelPause(channel);
        BASS_ChannelSetPosition(channel, 0, BASS_POS_BYTE);
        frame.WxStatusBar1->SetStatusText("Stopped", 1);
    } else {
        BASS_ChannelPlay(channel, frame.WxToggleButton1->GetValue());
        frame.WxStatusBar1->SetStatusText("Playing", 1);
    }
}

// M: the slider drops to 0 and remembers where it stood; `vol` keeps the
// level that the unmute brings back.
void MuteKey(spoolwaveFrm& frame) {
    check_vol = static_cast<float>(frame.WxSlider1->GetValue());
    if (check_vol > 0) {
        BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, 0.0f);
        frame.WxSlider1->SetValue(0);
        frame.SetDeckBackground(frame.m_server != nullptr ? kMasterColour : kMuteColour);
    } else {
        frame.WxSlider1->SetValue(static_cast<int>(vol));
        BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, vol / 100);
        frame.SetDeckBackground(MasterOrModeColour(frame));
    }
}

// H, F: the pan moves from where the slider stands and is not bounded, so
// the audio layer may be handed more than the slider shows.
void NudgePan(spoolwaveFrm& frame, float step) {
    pan = static_cast<float>(frame.PanSlider->GetValue()) + step;
    frame.PanSlider->SetValue(static_cast<int>(pan));
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_PAN, pan / 100);
}

// T, G: as the pan nudge, on the level; the mute mark is left alone.
void NudgeLevel(spoolwaveFrm& frame, float step) {
    vol = static_cast<float>(frame.WxSlider1->GetValue()) + step;
    frame.WxSlider1->SetValue(static_cast<int>(vol));
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, vol / 100);
}

// N: what clicking the toggle does, without its click event.
void LoopOnceKey(spoolwaveFrm& frame) {
    if (frame.WxToggleButton1->GetValue()) {
        BASS_ChannelFlags(channel, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);
        frame.WxToggleButton1->SetLabel("Loop");
        frame.WxToggleButton1->SetValue(false);
        frame.SetDeckBackground(kLoopColour);
    } else {
        BASS_ChannelFlags(channel, 0, BASS_SAMPLE_LOOP);
        frame.WxToggleButton1->SetLabel("Once");
        frame.WxToggleButton1->SetValue(true);
        frame.SetDeckBackground(kOnceColour);
    }
}

}  // namespace

void spoolwaveFrm::OnKeyDown(wxKeyEvent& event) {
    wxCommandEvent click;
    const int code = event.GetKeyCode();
    switch (code) {
    case WXK_SPACE: PlayStopKey(*this); break;
    case 'M': MuteKey(*this); break;
    case 'H': NudgePan(*this, 10); break;
    case 'F': NudgePan(*this, -10); break;
    case 'T': NudgeLevel(*this, 10); break;
    case 'G': NudgeLevel(*this, -10); break;
    case 'B':
    case 'O': WxButton3Click(click); break;
    case 'N': LoopOnceKey(*this); break;
    case 'C': WxButton4Click(click); break;
    case 'V': WxButton5Click2(click); break;
    case 'Z': FadeOutKey(*this); break;
    case 'X': FadeInKey(*this); break;
    case kTildeKey:
    case kGraveKey: ZeroValueKey(*this); break;
    case '1': case '2': case '3': case '4': case '5':
    case '6': case '7': case '8': case '9': SetValueKey(*this, 10 * (code - '0')); break;
    case '0': SetValueKey(*this, 100); break;
    case 'Q': SpeedKey(*this, 1000, "s"); break;
    case 'W': SpeedKey(*this, 500, "m"); break;
    case 'E': SpeedKey(*this, 100, "f"); break;
    case 'R': SpeedKey(*this, 10, "ff"); break;
    case 'J': LoopStartKey(*this); break;
    case 'K': OnePassKey(*this); break;
    case kMinusKey: HalveValueKey(*this); break;
    case kPlusKey:
    case kEqualsKey: DoubleValueKey(*this); break;
    case 'U': RandomPlayKey(*this); break;
    default: break;
    }
}

}  // namespace spoolwave
