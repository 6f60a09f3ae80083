// A master's next loop start on the link, as its sync decks are told it.
//
// Besides the signal (item "smth", data " "), a master sends this on a second
// advise item to the links that asked for it: the moment (CLOCK_MONOTONIC,
// ns; the decks share one machine) and the length of a pass, as two decimal
// numbers; a master on a sound server with a frame clock of its own (JACK)
// adds a third, the frame of that clock on which the loop start passes
// through the server. A sync deck on the same server starts on that very
// frame. A peer that asks for no such item never sees it, so the signal stays
// what it always was.
#pragma once

#include <optional>
#include <string>

#include "loop_start.h"

namespace spoolwave {

inline constexpr const char* kLoopStartItem = "loop start";

std::string encodeLoopStart(const LoopStart& start);

// Whether a link last told `told` (none: nothing yet) is to be told `next`:
// another loop start, or the same one moved: to another frame of the
// server's clock where it names one (the server skipped the master for a
// cycle), else by more than kRetellNs.
bool tellAgain(const std::optional<LoopStart>& told, const LoopStart& next);
// None for anything but two or three plain decimal numbers of sane size.
std::optional<LoopStart> parseLoopStart(const std::string& text);

}  // namespace spoolwave
