// The level, position and pan sliders. Values set from code raise no scroll
// event, so these run only when the performer moves a slider.
#include "spoolwaveFrm.h"

#include <cstdint>

namespace spoolwave {

// Moving the level of a muted deck makes it heard again and takes away the
// mute colour; the mute mark itself stays for the mute key and envelopes.
void spoolwaveFrm::WxSlider1Scroll(wxScrollEvent&) {
    vol = static_cast<float>(WxSlider1->GetValue());
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_VOL, vol / 100);
    if (check_vol != 0)
        SetDeckBackground(MasterOrModeColour());
}

// The slider is whole percent of the tape's length.
void spoolwaveFrm::TapeSliderScroll(wxScrollEvent&) {
    const std::int64_t percent = TapeSlider->GetValue();
    const QWORD length = BASS_ChannelGetLength(sam, BASS_POS_BYTE);
    const QWORD position = static_cast<QWORD>(percent) * length / 100;
    BASS_ChannelSetPosition(channel, position, BASS_POS_BYTE);
}

void spoolwaveFrm::PanSliderScroll(wxScrollEvent&) {
    pan = static_cast<float>(PanSlider->GetValue());
    BASS_ChannelSetAttribute(channel, BASS_ATTRIB_PAN, pan / 100);
}

}  // namespace spoolwave
