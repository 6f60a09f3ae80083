// Where a deck's state is kept and when it is written: its state file, on
// exit and on request; under a session manager, the deck's directory in the
// session, on the manager's save, with the tape kept reachable from there and
// every change the session has not saved reported to the manager.
#pragma once

#include <wx/timer.h>

#include <string>

#include "deck_state_file.h"

namespace spoolwave {

class NsmClient;
class spoolwaveFrm;

class StateKeeper {
public:
    // session: the session manager the deck reports to, if any.
    StateKeeper(spoolwaveFrm& frame, std::string statePath, NsmClient* session);
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;

    // The deck as it now stands is what is saved. unloadedTape: a tape the
    // state named that could not be loaded; it stays in the state until
    // another tape is loaded, so that a tape moved back is found again.
    void restored(const std::string& unloadedTape);
    // Writes the state; "" when done, else why not.
    std::string save();
    const std::string& path() const { return path_; }

private:
    SavedDeck current() const;
    void reportDirty();

    spoolwaveFrm& frame_;
    std::string path_;
    NsmClient* session_;
    std::string unloadedTape_;
    SavedDeck saved_;
    wxTimer watch_;
};

}  // namespace spoolwave
