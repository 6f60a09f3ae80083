// How a tape follows the network session once the session has started it:
// it plays at the session's tempo by varispeed (its pitch moves with it, as
// a turntable's), and each block compares where it stands with where the
// session says it should, correcting a small error by a slight change of rate
// and a large one by a seek. Pure, so that the callback only applies it.
#pragma once

#include <cstdint>
#include <optional>

namespace spoolwave {

// How a tape of its own tempo fits a session's: it spans `beats` of the
// session's beats (its own count of beats times a power of two, so that the
// rate lies nearest 1), played at `rate`.
struct SessionFit {
    double beats = 0;
    double rate = 1;
};

// None for a tape with no tempo of its own (loop_bars.h) or a session with none.
std::optional<SessionFit> fitToSession(std::int64_t passNs, double sessionBpm);

// Where a following tape should stand at a moment: at `phase` (0..1) of its
// pass, moving at `rate`.
struct SessionPlace {
    double rate = 1;
    double phase = 0;
};

// The rate correction at most, either way: a pitch change of about 17 cents,
// for moments only; a steady drift of two clocks needs a few hundredths of it.
inline constexpr double kFollowCorrectionLimit = 0.01;
// An error is corrected at its size over this time (until the limit).
inline constexpr double kFollowSeconds = 0.2;
// An error larger than this (the session moved, the stream stalled long) is a
// seek, which fades out and in rather than chase for seconds.
inline constexpr double kFollowSeekSeconds = 0.02;

struct FollowStep {
    double rate = 1;
    bool seek = false;
};

// The next block's rate for a tape `lateFrames` (output frames, negative:
// early) behind where the session places it, whose session rate is `rate`.
FollowStep followStep(double lateFrames, double rate, int sampleRate);

// How far `at` (tape frames) lies behind `want` on a pass of `frames`; a
// looping tape's nearest way round.
double framesBehind(double want, double at, std::int64_t frames, bool loop);

}  // namespace spoolwave
