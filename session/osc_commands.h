// What OSC control's messages ask of the deck, each the same as something the
// performer does at the deck. Reading a message checks it whole; one that
// does not fit is refused with the reason, for standard error.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "osc_message.h"

namespace spoolwave {

// /deck/key NAME: the key, as if pressed. NAME is one character as the key
// is labelled ("m", "1", "`", "=") or "space"; code is what the key map
// reads: letters in upper case, ' ' for Space.
struct KeyPress {
    int code = 0;
};
// /deck/level, /deck/pan, /deck/position N: the slider moved to N, as the
// performer drags it (held in its range, truncated to a whole number).
struct SliderMove {
    enum class Slider { Level, Pan, Position };
    Slider slider = Slider::Level;
    int value = 0;
};
// /deck/load PATH: the tape, as Open loads it.
struct LoadTape {
    std::string path;
};
// /deck/state: the deck replies /deck/state with its state as JSON.
struct StateQuery {};
// /deck/save: the deck saves its state where it keeps it.
struct SaveRequest {};

using RemoteCommand = std::variant<KeyPress, SliderMove, LoadTape, StateQuery, SaveRequest>;

struct RemoteParse {
    std::optional<RemoteCommand> command;
    std::string error;  // why there is none
};
RemoteParse parseRemoteCommand(const OscMessage& message);

}  // namespace spoolwave
