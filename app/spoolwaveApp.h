// The application object: creates the one deck window, as the command line
// asks, and ends the process.
#pragma once

#include <wx/wx.h>

#include "command_line.h"

class spoolwaveFrmApp : public wxApp {
public:
    explicit spoolwaveFrmApp(const spoolwave::CommandLine& commandLine);
    ~spoolwaveFrmApp() override;
    bool OnInit() override;
    int OnExit() override;

private:
    spoolwave::CommandLine m_commandLine;
};
