// The application object: creates the one deck window and ends the process.
#pragma once

#include <wx/wx.h>

class spoolwaveFrmApp : public wxApp {
public:
    ~spoolwaveFrmApp() override;
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(spoolwaveFrmApp);
