// The literals both ends of the link use; a master and its sync decks must agree on each.
#pragma once

namespace spoolwave {

inline constexpr const char* kLinkService = "4242";
inline constexpr const char* kLinkHost = "";
inline constexpr const char* kLinkTopic = "TAPE SYNC";
inline constexpr const char* kLinkItem = "smth";
// Sent in text form: one space and its NUL, two bytes on the wire.
inline constexpr const char* kLinkSignal = " ";

}  // namespace spoolwave
