// Where a start armed to the network session falls, in the session's own
// time (microseconds of its clock): on the first beat at or after `from` that
// is a multiple of quantum. With start/stop sync on, the session's play
// decides too: while it is stopped nothing starts, and once it plays nothing
// starts before the moment it began to play.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

#include "network_tempo.h"

namespace spoolwave {

template <typename SessionState>
std::optional<std::chrono::microseconds> sessionStartAtOrAfter(const SessionState& state,
                                                               std::chrono::microseconds from, double quantum,
                                                               bool startStopSync) {
    if (startStopSync) {
        if (!state.isPlaying())
            return std::nullopt;
        from = std::max(from, state.timeForIsPlaying());
    }
    return state.timeAtBeat(nextStartBeat(state.beatAtTime(from, quantum), quantum), quantum);
}

}  // namespace spoolwave
