// Where tones begin in a recording: each deck in a timing test plays a burst
// of its own frequency from its tape's first frame, so bursts that overlap in
// time are still told apart, to about a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A stereo tape of `seconds`: a burst of `frequency` on one side (0 left,
// 1 right) over its first `burstSeconds`, starting at full amplitude, then silence.
std::vector<float> burstTape(double seconds, double frequency, int side, double burstSeconds = 0.05,
                             int rate = 44100);

// Frames of an interleaved stereo recording at which a burst of `frequency`
// begins on `side`, after at least 100 ms without it. `amplitude` is the
// burst's as heard (of full scale).
std::vector<double> toneOnsets(const std::vector<std::int16_t>& stereo, int side, double frequency,
                               double amplitude, int rate = 44100);
