#include "spoolwaveFrm.h"

void spoolwave::spoolwaveFrm::WxSlider1Scroll(wxScrollEvent&) {}
void spoolwave::spoolwaveFrm::TapeSliderScroll(wxScrollEvent&) {}
void spoolwave::spoolwaveFrm::PanSliderScroll(wxScrollEvent&) {}
