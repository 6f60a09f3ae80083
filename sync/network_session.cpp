#include "network_session.h"

#include <time.h>

#include <ableton/Link.hpp>
#include <cmath>

#include "clocks_together.h"
#include "network_tempo.h"

namespace spoolwave {

namespace {

std::int64_t clockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

ClockPair clocksNow() {
    const audio::ClocksTogether both =
        audio::readTogether([] { return clockNs(CLOCK_MONOTONIC_RAW); }, [] { return clockNs(CLOCK_MONOTONIC); });
    return {both.firstNs, both.secondNs};
}

// The tempo a session starts at when the deck is the first in it.
constexpr double kFirstTempo = 120;

}  // namespace

struct NetworkSession::Link {
    ableton::Link link{kFirstTempo};
};

NetworkSession::NetworkSession() : link_(std::make_unique<Link>()) { link_->link.enable(true); }

NetworkSession::~NetworkSession() { link_->link.enable(false); }

std::size_t NetworkSession::peers() const { return link_->link.numPeers(); }

double NetworkSession::tempo() const { return link_->link.captureAppSessionState().tempo(); }

void NetworkSession::lead(std::int64_t loopStartNs, double bpm, double quantum) {
    const std::chrono::microseconds at{monotonicNsToSessionMicros(loopStartNs, clocksNow())};
    auto state = link_->link.captureAppSessionState();
    state.setTempo(bpm, at);
    state.forceBeatAtTime(0, at, quantum);
    link_->link.commitAppSessionState(state);
}

NetworkSession::Start NetworkSession::nextStart(std::int64_t fromNs, double quantum) const {
    const ClockPair now = clocksNow();
    const auto state = link_->link.captureAppSessionState();
    const std::chrono::microseconds from{monotonicNsToSessionMicros(fromNs, now)};
    const double beat = nextStartBeat(state.beatAtTime(from, quantum), quantum);
    const std::int64_t atMicros = state.timeAtBeat(beat, quantum).count();
    const auto periodNs = static_cast<std::int64_t>(std::llround(quantum * 60e9 / state.tempo()));
    return {sessionMicrosToMonotonicNs(atMicros, now), periodNs};
}

}  // namespace spoolwave
