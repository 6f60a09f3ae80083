#include "spoolwaveFrm.h"

void spoolwave::spoolwaveFrm::WxButton3Click(wxCommandEvent&) {}
void spoolwave::spoolwaveFrm::WxButton1Click(wxCommandEvent&) {}
void spoolwave::spoolwaveFrm::WxButton2Click(wxCommandEvent&) {}
void spoolwave::spoolwaveFrm::WxToggleButton1Click(wxCommandEvent&) {}
void spoolwave::spoolwaveFrm::PlayLoop() {}
