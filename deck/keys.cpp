#include "spoolwaveFrm.h"

void spoolwave::spoolwaveFrm::OnKeyDown(wxKeyEvent&) {}
