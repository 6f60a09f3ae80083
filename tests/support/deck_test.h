// Deck tests run inside a real test application with one real deck window,
// built exactly as the product builds it, under the test display.
#pragma once

#include <chrono>
#include <functional>

#include "spoolwaveFrm.h"

// The one deck window of this test process.
spoolwave::spoolwaveFrm& deck();
// Puts the window and the deck variables back as they are right after start-up
// (the tape, if any, stays loaded; the link objects must be gone already).
void resetDeckToStartState();
// Runs the event loop until done() holds or the timeout passes; returns done().
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Runs the event loop for a while (to show that something does NOT happen).
void pumpFor(std::chrono::milliseconds duration);
// Runs the event loop until the tape being loaded has replaced the playing
// one, or failed to; false if that took more than ten seconds.
bool waitForLoad();
// Opens a tape as Open, a drop and the command line do, and waits for it.
bool openTape(const wxString& path, const wxString& name);

// The performer's moves, as the controls themselves report them.
void scrollSlider(wxSlider* slider, int value);
void setOnceMode(bool once);
void pressButton(void (spoolwave::spoolwaveFrm::*handler)(wxCommandEvent&));
// One tick of the envelope timer.
void envelopeTick();
