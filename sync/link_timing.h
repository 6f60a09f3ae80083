// When a master's next loop start is heard, as its sync decks are told it.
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

#include <cstdint>
#include <optional>
#include <string>

namespace spoolwave {

inline constexpr const char* kLinkTimingItem = "loop start";

struct LinkTiming {
    std::int64_t atNs = 0;   // when the first frame of the next pass is heard
    std::int64_t passNs = 0; // one pass; 0 when no pass follows (once mode)
    std::optional<std::uint32_t> serverFrame; // the same frame on the server's clock
};

std::string encodeLinkTiming(const LinkTiming& timing);
// None for anything but two or three plain decimal numbers of sane size.
std::optional<LinkTiming> parseLinkTiming(const std::string& text);

// Whether two announcements name the same loop start: a master's estimate of
// one moment moves by far less than half a pass between ticks.
bool sameLoopStart(const LinkTiming& a, const LinkTiming& b);

}  // namespace spoolwave
