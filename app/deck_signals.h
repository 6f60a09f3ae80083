// Signals a deck that keeps its state answers: SIGTERM ends it at once, as
// closing its window does (a session manager's quit); SIGUSR1 asks it to save
// its state. The handlers only write to a pipe; a thread of its own hands
// each request to the GUI thread once the deck's window is up.
#pragma once

#include <functional>

namespace spoolwave {

// Call once, before the toolkit starts. Until guiReady() a SIGTERM ends the
// process at once, and a SIGUSR1 is ignored.
void handleDeckSignals();
// From now on the requests run on the GUI thread: terminate (which must end
// the process) and save.
void guiReady(std::function<void()> terminate, std::function<void()> save);

}  // namespace spoolwave
