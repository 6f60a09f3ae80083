#include "network_session.h"

#include <ableton/Link.hpp>
#include <cmath>

#include "clock.h"
#include "network_tempo.h"
#include "session_follow.h"
#include "session_start.h"

namespace spoolwave {

namespace {

ClockPair clocksNow() {
    const ClocksTogether both =
        readTogether([] { return clockNs(CLOCK_MONOTONIC_RAW); }, [] { return clockNs(CLOCK_MONOTONIC); });
    return {both.firstNs, both.secondNs};
}

// The tempo a session starts at when the deck is the first in it.
constexpr double kFirstTempo = 120;

// The session's first moment at or after fromNs whose beat is a multiple of
// quantum, read from either of Link's session states (session_start.h); none
// while start/stop sync holds starts back.
template <typename SessionState>
std::optional<LoopStart> nextStartIn(const SessionState& state, std::int64_t fromNs, double quantum,
                                     bool startStopSync) {
    const ClockPair now = clocksNow();
    const std::chrono::microseconds from{monotonicNsToSessionMicros(fromNs, now)};
    const auto at = sessionStartAtOrAfter(state, from, quantum, startStopSync);
    if (!at)
        return std::nullopt;
    const auto periodNs = static_cast<std::int64_t>(std::llround(quantum * 60e9 / state.tempo()));
    return LoopStart{sessionMicrosToMonotonicNs(at->count(), now), periodNs, std::nullopt};
}

// The beats a started tape's loop spans in the session: as many as it spans
// played at the session's tempo (session_follow.h), or for a tape with no
// tempo of its own, its length in whole beats.
double startQuantumFor(std::int64_t passNs, double bpm) {
    const auto fit = fitToSession(passNs, bpm);
    return startQuantum(fit ? static_cast<int>(fit->beats) : loopBeats(passNs, bpm));
}

}  // namespace

class NetworkSession::Link : public StartSource {
public:
    explicit Link(bool sharePlay) : startStopSync(sharePlay) { link.enableStartStopSync(sharePlay); }

    ableton::Link link{kFirstTempo};
    const bool startStopSync;

    std::optional<LoopStart> startAtOrAfter_RT(std::int64_t fromNs, std::int64_t passNs) const override {
        const auto state = link.captureAudioSessionState();
        return nextStartIn(state, fromNs, startQuantumFor(passNs, state.tempo()), startStopSync);
    }

    std::optional<SessionPlace> placeAt_RT(std::int64_t heardNs, std::int64_t passNs) const override {
        const auto state = link.captureAudioSessionState();
        const auto fit = fitToSession(passNs, state.tempo());
        if (!fit)
            return std::nullopt;
        const std::chrono::microseconds at{monotonicNsToSessionMicros(heardNs, clocksNow())};
        const double beat = state.beatAtTime(at, startQuantum(static_cast<int>(fit->beats)));
        const double phase = std::fmod(beat, fit->beats) / fit->beats;
        return SessionPlace{fit->rate, phase < 0 ? phase + 1 : phase};
    }
};

NetworkSession::NetworkSession(bool startStopSync) : link_(std::make_shared<Link>(startStopSync)) {
    link_->link.enable(true);
}

NetworkSession::~NetworkSession() { link_->link.enable(false); }

void NetworkSession::enable(bool on) { link_->link.enable(on); }

bool NetworkSession::enabled() const { return link_->link.isEnabled(); }

std::size_t NetworkSession::peers() const { return link_->link.numPeers(); }

double NetworkSession::tempo() const { return link_->link.captureAppSessionState().tempo(); }

void NetworkSession::lead(std::int64_t loopStartNs, double bpm, double quantum) {
    const std::chrono::microseconds at{monotonicNsToSessionMicros(loopStartNs, clocksNow())};
    auto state = link_->link.captureAppSessionState();
    state.setTempo(bpm, at);
    state.forceBeatAtTime(0, at, quantum);
    link_->link.commitAppSessionState(state);
}

LoopStart NetworkSession::nextStart(std::int64_t fromNs, double quantum) const {
    return *nextStartIn(link_->link.captureAppSessionState(), fromNs, quantum, false);
}

bool NetworkSession::startStopSync() const { return link_->startStopSync; }

bool NetworkSession::playing() const { return link_->link.captureAppSessionState().isPlaying(); }

void NetworkSession::tellPlaying(bool playing) {
    auto state = link_->link.captureAppSessionState();
    if (state.isPlaying() == playing)
        return;
    state.setIsPlaying(playing, link_->link.clock().micros());
    link_->link.commitAppSessionState(state);
}

std::shared_ptr<const StartSource> NetworkSession::bars() const { return link_; }

}  // namespace spoolwave
