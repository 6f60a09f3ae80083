#include "spoolwaveFrm.h"

void spoolwave::spoolwaveFrm::WxTimer1Timer(wxTimerEvent&) {}
