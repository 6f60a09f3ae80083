#include "spoolwaveFrm.h"

void spoolwave::spoolwaveFrm::FadeOutTimerTimer(wxTimerEvent&) {}
void spoolwave::spoolwaveFrm::Release(int) {}
