#include "envelope_keys.h"

#include <cstdint>
#include <cstdlib>

#include "deck_colours.h"

namespace spoolwave {
namespace {

// The loop-start and one-pass states poll the position this often.
constexpr int kPollInterval = 1;

bool Running(const spoolwaveFrm& frame) { return frame.FadeOutTimer->IsRunning(); }

void StartEnvelope(spoolwaveFrm& frame, int interval) { frame.FadeOutTimer->Start(interval, wxTIMER_CONTINUOUS); }

enum class ValueTarget { Level, FadeOutLimit, FadeInLimit, None };

ValueTarget TargetOfValueKeys() {
    if (what == "d" || what == "u")
        return ValueTarget::Level;
    if (what == "f")
        return ValueTarget::FadeOutLimit;
    if (what == "i")
        return ValueTarget::FadeInLimit;
    return ValueTarget::None;
}

int* TargetLimit(ValueTarget target) {
    if (target == ValueTarget::FadeOutLimit)
        return &fadeout_limit;
    if (target == ValueTarget::FadeInLimit)
        return &fadein_limit;
    return nullptr;
}

// Shows `vol` on the slider and hands it to the channel, also while muted.
void ApplyLevel(spoolwaveFrm& frame) {
    frame.WxSlider1->SetValue(static_cast<int>(vol));
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, vol / 100);
}

}  // namespace

void FadeOutKey(spoolwaveFrm& frame) {
    if (Running(frame) && what == "f") {
        frame.FadeOutTimer->Stop();
        return;
    }
    what = "f";
    StartEnvelope(frame, timer_interval);
}

void FadeInKey(spoolwaveFrm& frame) {
    if (Running(frame) && what == "i") {
        frame.FadeOutTimer->Stop();
        return;
    }
    what = "i";
    StartEnvelope(frame, timer_interval);
    if (BASS_ChannelIsActive(channel) != BASS_ACTIVE_PLAYING) {
        BASS_ChannelPlay(channel, frame.WxToggleButton1->GetValue());
        frame.WxStatusBar1->SetStatusText("Playing", 1);
    }
}

// Only an armed unmute ("j") is halted by a second press; an armed mute is armed again.
void LoopStartKey(spoolwaveFrm& frame) {
    if (Running(frame) && what == "j") {
        frame.FadeOutTimer->Stop();
        frame.SetDeckBackground(MasterOrModeColour(frame));
        return;
    }
    what = check_vol == 0 ? "jj" : "j";
    frame.SetDeckBackground(kArmedColour);
    StartEnvelope(frame, kPollInterval);
}

void OnePassKey(spoolwaveFrm& frame) {
    if (Running(frame) && what == "k") {
        frame.FadeOutTimer->Stop();
        frame.SetDeckBackground(MasterOrModeColour(frame));
        return;
    }
    if (check_vol == 0)
        return;
    what = "k";
    frame.SetDeckBackground(kOnePassColour);
    StartEnvelope(frame, kPollInterval);
}

void RandomPlayKey(spoolwaveFrm& frame) {
    if (Running(frame) && what == "u") {
        frame.FadeOutTimer->Stop();
        frame.VolText->SetLabel("");
        frame.SetDeckBackground(frame.ModeColour());
        return;
    }
    // Each pass must end by itself for the next one to be triggered.
    if (!frame.WxToggleButton1->GetValue()) {
        BASS_ChannelFlags(channel, 0, BASS_SAMPLE_LOOP);
        frame.WxToggleButton1->SetLabel("Once");
        frame.WxToggleButton1->SetValue(true);
        frame.SetDeckBackground(kOnceColour);
    }
    what = "u";
    frame.VolText->SetLabel("random play");
    StartEnvelope(frame, rand() % 1000 + 1);
}

void SpeedKey(spoolwaveFrm& frame, int interval, const wxString& letter) {
    timer_interval = interval;
    frame.WxStatusBar1->SetStatusText(letter, 2);
    if (Running(frame)) {
        frame.FadeOutTimer->Stop();
        StartEnvelope(frame, timer_interval);
    }
}

// While muted a digit only stores the level; the unmute applies it.
void SetValueKey(spoolwaveFrm& frame, int value) {
    const ValueTarget target = TargetOfValueKeys();
    if (target == ValueTarget::Level) {
        vol = static_cast<float>(value);
        if (check_vol == 0) {
            frame.WxSlider1->SetValue(value);
            BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, vol / 100);
        }
    } else if (int* limit = TargetLimit(target)) {
        *limit = value;
    }
}

void ZeroValueKey(spoolwaveFrm& frame) {
    const ValueTarget target = TargetOfValueKeys();
    if (target == ValueTarget::Level) {
        vol = 0.0f;
        ApplyLevel(frame);
    } else if (int* limit = TargetLimit(target)) {
        *limit = 0;
    }
}

void HalveValueKey(spoolwaveFrm& frame) {
    const ValueTarget target = TargetOfValueKeys();
    if (target == ValueTarget::Level) {
        vol = vol * 0.5f;
        ApplyLevel(frame);
    } else if (int* limit = TargetLimit(target)) {
        *limit = static_cast<int>(static_cast<float>(*limit) * 0.5f);
    }
}

// A limit doubles without a bound: the shift wraps through negative values
// to 0, done on the unsigned bits so that the wrap is defined.
void DoubleValueKey(spoolwaveFrm& frame) {
    const ValueTarget target = TargetOfValueKeys();
    if (target == ValueTarget::Level) {
        vol = vol * 2 > 100 ? 100.0f : vol * 2;
        ApplyLevel(frame);
    } else if (int* limit = TargetLimit(target)) {
        *limit = static_cast<std::int32_t>(static_cast<std::uint32_t>(*limit) << 1);
    }
}

}  // namespace spoolwave
