// The application object: creates the one deck window, as the command line
// asks, and ends the process.
#pragma once

#include <wx/wx.h>

#include "command_line.h"

class spoolwaveFrmApp : public wxApp {
public:
    // noDisplay is set when the toolkit cannot open a display.
    spoolwaveFrmApp(const spoolwave::CommandLine& commandLine, bool& noDisplay);
    ~spoolwaveFrmApp() override;
    // Opens the display; without one, says so in one line of its own.
    bool Initialize(int& count, wxChar** arguments) override;
    bool OnInit() override;
    int OnExit() override;

private:
    spoolwave::CommandLine m_commandLine;
    bool& m_noDisplay;
};
