// One OSC message as the deck reads and writes it, free of the OSC library's
// types, so that it can cross from the socket's thread to the GUI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace spoolwave {

// std::monostate stands for an argument of a type the deck takes nowhere
// (blobs, MIDI, time tags, ...): a message that carries one is rejected where
// it is read.
using OscArg = std::variant<std::monostate, std::int32_t, std::int64_t, float, double, std::string>;

struct OscMessage {
    std::string path;
    std::vector<OscArg> args;
};

// The argument as a number, if it is one (and finite).
std::optional<double> oscNumber(const OscArg& arg);
// The argument as text, if it is text.
const std::string* oscText(const OscArg& arg);

}  // namespace spoolwave
