// The arithmetic of a deck in a network session: which tempo makes a loop a
// whole number of bars, which beat an armed deck starts on, and whether a
// master's loop has moved since it last told the session of it. Pure, so that
// the session object only reads and writes the session.
#pragma once

#include <cstdint>
#include <optional>

#include "loop_bars.h"

namespace spoolwave {

// A loop's length in beats at `bpm`, to the nearest whole beat, at least one.
int loopBeats(std::int64_t passNs, double bpm);

// The beats between the moments an armed deck may start on: bars of the
// session whose beat is a multiple of the deck's own loop, in beats.
double startQuantum(int ownBeats);

// The first beat at or after `beat` that is a multiple of `quantum`.
double nextStartBeat(double beat, double quantum);

// How far the loop whose start is heard at nextAtNs every passNs lies from
// the one told of (a loop start at toldAtNs every toldPassNs): its starts
// against the nearest told ones. None for a loop of another length.
std::optional<std::int64_t> loopOffsetNs(std::int64_t toldAtNs, std::int64_t toldPassNs, std::int64_t nextAtNs,
                                         std::int64_t passNs);

// The session's clock is CLOCK_MONOTONIC_RAW in microseconds, the deck's
// CLOCK_MONOTONIC in nanoseconds: the two run at rates NTP may set apart, so a
// moment is carried across with both read together, close to that moment.
struct ClockPair {
    std::int64_t rawNs = 0;
    std::int64_t monotonicNs = 0;
};
std::int64_t sessionMicrosToMonotonicNs(std::int64_t micros, const ClockPair& now);
std::int64_t monotonicNsToSessionMicros(std::int64_t ns, const ClockPair& now);

}  // namespace spoolwave
