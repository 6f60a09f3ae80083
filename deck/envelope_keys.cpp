#include "envelope_keys.h"

#include <cstdint>
#include <cstdlib>

#include "deck_colours.h"

namespace spoolwave {
namespace {

// The loop-start and one-pass states poll the position this often.
constexpr int kPollInterval = 1;

bool running(const spoolwaveFrm& frame) { return frame.FadeOutTimer->IsRunning(); }

void startEnvelope(spoolwaveFrm& frame, int interval) { frame.FadeOutTimer->Start(interval, wxTIMER_CONTINUOUS); }

// Another envelope replaces the one in `what`, which ends with its texts.
void enterEnvelope(spoolwaveFrm& frame, const wxString& code) {
    if (what != code)
        frame.ClearEnvelopeTexts();
    what = code;
}

enum class ValueTarget { Level, FadeOutLimit, FadeInLimit, None };

ValueTarget targetOfValueKeys() {
    if (what == "d" || what == "u")
        return ValueTarget::Level;
    if (what == "f")
        return ValueTarget::FadeOutLimit;
    if (what == "i")
        return ValueTarget::FadeInLimit;
    return ValueTarget::None;
}

int* targetLimit(ValueTarget target) {
    if (target == ValueTarget::FadeOutLimit)
        return &fadeout_limit;
    if (target == ValueTarget::FadeInLimit)
        return &fadein_limit;
    return nullptr;
}

}  // namespace

void fadeOutKey(spoolwaveFrm& frame) {
    if (running(frame) && what == "f") {
        frame.FadeOutTimer->Stop();
        return;
    }
    enterEnvelope(frame, "f");
    startEnvelope(frame, timer_interval);
}

void fadeInKey(spoolwaveFrm& frame) {
    if (running(frame) && what == "i") {
        frame.FadeOutTimer->Stop();
        return;
    }
    enterEnvelope(frame, "i");
    startEnvelope(frame, timer_interval);
    if (BASS_ChannelIsActive(channel) != BASS_ACTIVE_PLAYING) {
        BASS_ChannelPlay(channel, frame.WxToggleButton1->GetValue());
        frame.WxStatusBar1->showTransport("Playing");
    }
}

// Only an armed unmute ("j") is halted by a second press; an armed mute is armed again.
void loopStartKey(spoolwaveFrm& frame) {
    if (running(frame) && what == "j") {
        frame.FadeOutTimer->Stop();
        frame.SetDeckBackground(frame.MasterOrModeColour());
        return;
    }
    enterEnvelope(frame, check_vol == 0 ? "jj" : "j");
    frame.SetDeckBackground(kArmedColour);
    startEnvelope(frame, kPollInterval);
}

void onePassKey(spoolwaveFrm& frame) {
    if (running(frame) && what == "k") {
        frame.FadeOutTimer->Stop();
        frame.SetDeckBackground(frame.MasterOrModeColour());
        return;
    }
    if (check_vol == 0)
        return;
    enterEnvelope(frame, "k");
    frame.SetDeckBackground(kOnePassColour);
    startEnvelope(frame, kPollInterval);
}

void randomPlayKey(spoolwaveFrm& frame) {
    if (running(frame) && what == "u") {
        frame.FadeOutTimer->Stop();
        frame.VolText->SetLabel("");
        frame.SetDeckBackground(frame.ModeColour());
        return;
    }
    // Each pass must end by itself for the next one to be triggered.
    if (!frame.WxToggleButton1->GetValue())
        frame.SetOnceMode(true);
    enterEnvelope(frame, "u");
    frame.VolText->SetLabel("random play");
    startEnvelope(frame, rand() % 1000 + 1);
}

void speedKey(spoolwaveFrm& frame, int interval, const wxString& letter) {
    timer_interval = interval;
    frame.WxStatusBar1->SetStatusText(letter, 2);
    if (running(frame)) {
        frame.FadeOutTimer->Stop();
        startEnvelope(frame, timer_interval);
    }
}

// While muted a digit only stores the level; the unmute applies it.
void setValueKey(spoolwaveFrm& frame, int value) {
    const ValueTarget target = targetOfValueKeys();
    if (target == ValueTarget::Level) {
        vol = static_cast<float>(value);
        if (check_vol == 0)
            frame.ShowLevel();
    } else if (int* limit = targetLimit(target)) {
        *limit = value;
    }
}

void zeroValueKey(spoolwaveFrm& frame) {
    const ValueTarget target = targetOfValueKeys();
    if (target == ValueTarget::Level) {
        vol = 0.0f;
        frame.ShowLevel();
    } else if (int* limit = targetLimit(target)) {
        *limit = 0;
    }
}

void halveValueKey(spoolwaveFrm& frame) {
    const ValueTarget target = targetOfValueKeys();
    if (target == ValueTarget::Level) {
        vol = vol * 0.5f;
        frame.ShowLevel();
    } else if (int* limit = targetLimit(target)) {
        *limit = static_cast<int>(static_cast<float>(*limit) * 0.5f);
    }
}

// A limit doubles without a bound: the shift wraps through negative values
// to 0, done on the unsigned bits so that the wrap is defined.
void doubleValueKey(spoolwaveFrm& frame) {
    const ValueTarget target = targetOfValueKeys();
    if (target == ValueTarget::Level) {
        vol = vol * 2 > 100 ? 100.0f : vol * 2;
        frame.ShowLevel();
    } else if (int* limit = targetLimit(target)) {
        *limit = static_cast<std::int32_t>(static_cast<std::uint32_t>(*limit) << 1);
    }
}

}  // namespace spoolwave
