// A drag source of our own, for dropping files onto a real window the way a
// file manager does: the X drag-and-drop protocol (XDND) from a hidden window
// on the given display. No tool in the distribution makes such a drop.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// Drags paths over the top-level window with the given id and drops them at
// (x, y) inside it. True once the window has taken the drop and said it is
// done with it; false if it refused, or said nothing within the timeout.
bool dropFiles(const std::string& display, unsigned long window, int x, int y, const std::vector<std::string>& paths,
               std::chrono::milliseconds timeout);
