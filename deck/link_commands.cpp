#include "spoolwaveFrm.h"

void spoolwave::spoolwaveFrm::WxButton5Click2(wxCommandEvent&) {}
void spoolwave::spoolwaveFrm::WxButton4Click(wxCommandEvent&) {}
