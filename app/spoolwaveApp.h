// The application object: creates the one deck window, as the command line
// (and the deck's saved state, or its session manager) asks, and ends the process.
#pragma once

#include <wx/wx.h>

#include <memory>

#include "command_line.h"
#include "deck_start.h"
#include "midi_remote.h"
#include "osc_remote.h"
#include "state_keeper.h"

class spoolwaveFrmApp : public wxApp {
public:
    // noDisplay is set when the toolkit cannot open a display.
    spoolwaveFrmApp(const spoolwave::CommandLine& commandLine, bool& noDisplay, spoolwave::DeckStart start);
    ~spoolwaveFrmApp() override;
    // Opens the display; without one, says so in one line of its own.
    bool Initialize(int& count, wxChar** arguments) override;
    bool OnInit() override;
    int OnExit() override;

private:
    void KeepState(spoolwave::spoolwaveFrm& frame, const std::string& unloadedTape);
    void ListenForOsc(spoolwave::spoolwaveFrm& frame);
    void SaveState();
    void SaveForSession();

    spoolwave::CommandLine m_commandLine;
    bool& m_noDisplay;
    spoolwave::DeckStart m_start;
    std::unique_ptr<spoolwave::StateKeeper> m_keeper;
    std::unique_ptr<spoolwave::OscRemote> m_remote;
    std::unique_ptr<spoolwave::MidiRemote> m_midi;
};
