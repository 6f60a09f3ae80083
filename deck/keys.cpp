// The key map: every key-down of the deck window and its controls lands here.
// Only the key code is read, so Shift, Control and Alt change nothing, and the
// event is never skipped: a focused control never acts on a key itself. The
// keypad's digits and + and - are the main keyboard's.
#include <algorithm>

#include "deck_colours.h"
#include "envelope_keys.h"
#include "loop_start_volume.h"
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
void playStopKey(spoolwaveFrm& frame) {
    if (BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING) {
        BASS_ChannelPause(channel);
        BASS_ChannelSetPosition(channel, 0, BASS_POS_BYTE);
        frame.WxStatusBar1->showTransport("Stopped");
        frame.TellSessionStopped();
    } else if (!frame.PlayWithSession()) {
        BASS_ChannelPlay(channel, frame.WxToggleButton1->GetValue());
        frame.WxStatusBar1->showTransport("Playing");
        frame.TellSessionPlaying();
    }
}

// M: the slider drops to 0 and remembers where it stood; `vol` keeps the
// level that the unmute brings back.
void muteKey(spoolwaveFrm& frame) {
    check_vol = static_cast<float>(frame.WxSlider1->GetValue());
    if (check_vol > 0) {
        BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, 0.0f);
        frame.WxSlider1->SetValue(0);
        frame.SetDeckBackground(frame.m_server != nullptr ? kMasterColour : kMuteColour);
    } else {
        frame.ShowLevel();
        frame.SetDeckBackground(frame.MasterOrModeColour());
    }
}

// H, F: the pan moves from where the slider stands and is not bounded, so
// the audio layer may be handed more than the slider shows.
void nudgePan(spoolwaveFrm& frame, float step) {
    pan = static_cast<float>(frame.PanSlider->GetValue()) + step;
    frame.PanSlider->SetValue(static_cast<int>(pan));
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_PAN, pan / 100);
}

// T, G: as the pan nudge, on the level. A muted deck stays silent and grey:
// as a digit does, the nudge moves the level M brings back.
void nudgeLevel(spoolwaveFrm& frame, float step) {
    if (check_vol != 0) {
        vol = std::clamp(vol + step, 0.0f, 100.0f);
        return;
    }
    vol = static_cast<float>(frame.WxSlider1->GetValue()) + step;
    frame.ShowLevel();
}

// The keypad's digits, + and - do what the main keyboard's do.
int mainKeyboardCode(int code) {
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9)
        return '0' + (code - WXK_NUMPAD0);
    if (code == WXK_NUMPAD_ADD)
        return kPlusKey;
    if (code == WXK_NUMPAD_SUBTRACT)
        return kMinusKey;
    return code;
}

}  // namespace

void spoolwaveFrm::OnKeyDown(wxKeyEvent& event) {
    wxCommandEvent click;
    const int code = mainKeyboardCode(event.GetKeyCode());
    if (m_keyWatcher && m_keyWatcher(code))
        return;
    switch (code) {
    case WXK_SPACE: playStopKey(*this); break;
    case 'M': muteKey(*this); break;
    case 'H': nudgePan(*this, 10); break;
    case 'F': nudgePan(*this, -10); break;
    case 'T': nudgeLevel(*this, 10); break;
    case 'G': nudgeLevel(*this, -10); break;
    case 'B':
    case 'O': WxButton3Click(click); break;
    case 'N': SetOnceMode(!WxToggleButton1->GetValue()); break;  // the toggle's click, without its event
    case 'C': WxButton4Click(click); break;
    case 'V': WxButton5Click2(click); break;
    case 'Z': fadeOutKey(*this); break;
    case 'X': fadeInKey(*this); break;
    case kTildeKey:
    case kGraveKey: zeroValueKey(*this); break;
    case '1': case '2': case '3': case '4': case '5':
    case '6': case '7': case '8': case '9': setValueKey(*this, 10 * (code - '0')); break;
    case '0': setValueKey(*this, 100); break;
    case 'Q': speedKey(*this, 1000, "s"); break;
    case 'W': speedKey(*this, 500, "m"); break;
    case 'E': speedKey(*this, 100, "f"); break;
    case 'R': speedKey(*this, 10, "ff"); break;
    case 'J': loopStartKey(*this); break;
    case 'K': onePassKey(*this); break;
    case kMinusKey: halveValueKey(*this); break;
    case kPlusKey:
    case kEqualsKey: doubleValueKey(*this); break;
    case 'U': randomPlayKey(*this); break;
    case 'L': ToggleNetworkLink(); break;
    default: break;
    }
    armLoopStartVolume(*this);
}

}  // namespace spoolwave
