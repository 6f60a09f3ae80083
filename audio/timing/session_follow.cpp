#include "session_follow.h"

#include <algorithm>
#include <cmath>

#include "loop_bars.h"

namespace spoolwave {

namespace {
// A tape spans at least one beat and at most what a session protocol counts.
constexpr double kFewestBeats = 1;
constexpr double kMostBeats = 1 << 20;
}  // namespace

std::optional<SessionFit> fitToSession(std::int64_t passNs, double sessionBpm) {
    const auto own = loopInBars(passNs);
    if (!own || !(sessionBpm > 0))
        return std::nullopt;
    const double ownBeats = own->bars * kBeatsPerBar;
    const double times = std::exp2(std::round(std::log2(sessionBpm / own->bpm)));
    const double beats = std::clamp(ownBeats * times, kFewestBeats, kMostBeats);
    // Its own tempo counted in `beats` beats a pass: the session's at rate 1.
    const double tempo = own->bpm * beats / ownBeats;
    return SessionFit{beats, sessionBpm / tempo};
}

FollowStep followStep(double lateFrames, double rate, int sampleRate) {
    if (std::abs(lateFrames) > kFollowSeekSeconds * sampleRate)
        return {rate, true};
    const double correction =
        std::clamp(lateFrames / (kFollowSeconds * sampleRate), -kFollowCorrectionLimit, kFollowCorrectionLimit);
    return {rate * (1 + correction), false};
}

double framesBehind(double want, double at, std::int64_t frames, bool loop) {
    double behind = want - at;
    if (loop && frames > 0) {
        const auto pass = static_cast<double>(frames);
        behind = std::remainder(behind, pass);
    }
    return behind;
}

}  // namespace spoolwave
