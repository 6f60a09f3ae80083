#include "mixer.h"

#include <algorithm>
#include <cmath>

#include "session_follow.h"
#include "tape.h"
#include "tolerances.h"

namespace spoolwave::audio {

namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;

std::array<float, 2> sideGains(float volume, float pan) {
    return {volume * std::min(1.0f, 1.0f - pan), volume * std::min(1.0f, 1.0f + pan)};
}

// A following voice's rate moves this much from the one its anchor tells
// before the caller's position is anchored afresh.
constexpr double kReanchorRateChange = 1e-3;

std::int64_t framesOfNs(std::int64_t ns, int rate) {
    return std::llround(static_cast<double>(ns) * rate / 1e9);
}

} // namespace

Mixer::Mixer(int rate)
    : rate_(rate), ramp_(std::max(1, rate / 200)), lateSlackFrames_(framesOfNs(kLateSlackNs, rate)),
      sameLoopStartFrames_(framesOfNs(kSameLoopStartNs, rate)),
      shape_(static_cast<std::size_t>(ramp_) + 1), timing_(rate) {
    for (int i = 0; i <= ramp_; ++i)
        shape_[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(M_PI * i / ramp_));
    for (Voice& voice : voices_) {
        voice.gainStep = ramp_;
        voice.fadeStep = ramp_;
    }
    masterStep_ = ramp_;
}

void Mixer::render_RT(float* out, std::size_t frames, std::int64_t heardNs, std::int64_t serverFrame) {
    // While nothing plays, the stream's frames follow the clock: after an
    // output stopped asking for sound for a while, frames and moments still
    // map as they did before, so a moment computed then still holds.
    if (!playing_ && timing_.known())
        mixed_ = std::max(mixed_, timing_.frameHeardAt(heardNs));
    const std::int64_t start = mixed_;
    const bool took = takeCommands_RT(start);

    std::fill(out, out + 2 * frames, 0.0f);
    bool sounded = false;
    for (std::size_t i = 0; i < kMaxVoices; ++i) {
        Voice& voice = voices_[i];
        if (voice.samples == nullptr)
            continue;
        if (voice.armed)
            placeStart_RT(voice, start, heardNs, serverFrame);
        if (voice.follow != nullptr)
            followSession_RT(voice, i, start, heardNs);
        publishLoopStart_RT(voice, i, start, heardNs, serverFrame);
        sounded = sounded || voice.playing || voice.armed;
        renderVoice_RT(voice, i, out, start, start, start + static_cast<std::int64_t>(frames));
    }
    applyMaster_RT(out, frames);

    mixed_ += static_cast<std::int64_t>(frames);
    // An armed start keeps the stream going like a tape that plays: only a
    // running stream can place it.
    playing_ = std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.playing || v.armed; });
    if (took || sounded)
        quietFrom_ = mixed_;
    timing_.publish_RT(start, heardNs, mixed_, serverFrame);
    silentSince_.store(playing_ ? -1 : quietFrom_, std::memory_order_release);
}

bool Mixer::takeCommands_RT(std::int64_t now) {
    Command command;
    bool took = false;
    while (commands_.pop(command)) {
        took = true;
        if (command.voice < kMaxVoices)
            apply_RT(command, now);
    }
    return took;
}

// The caller's commands queued before it come first: they were given earlier.
void Mixer::applyNow_RT(const Command& command) {
    takeCommands_RT(mixed_);
    if (command.voice >= kMaxVoices)
        return;
    Command now = command;
    now.seq = voices_[command.voice].seq;
    now.echo = false;
    apply_RT(now, mixed_);
    // A start made here keeps the next render on the stream's frames: it
    // must not move them to the clock as a silent stream's render would.
    playing_ = std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.playing || v.armed; });
    quietFrom_ = mixed_;
}

bool Mixer::playing_RT(std::size_t voice) const {
    const Voice& v = voices_[voice];
    return v.playing && !v.pendingPause;
}

void Mixer::standStill(std::int64_t nowNs) {
    render_RT(nullptr, 0, nowNs);
    for (std::size_t i = 0; i < kMaxVoices; ++i) {
        Voice& voice = voices_[i];
        if (voice.samples != nullptr && voice.fadeDirection < 0)
            finishFadeOut_RT(voice, i, mixed_);
    }
    playing_ = std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.playing || v.armed; });
    silentSince_.store(playing_ ? -1 : quietFrom_, std::memory_order_release);
}

// Found afresh in every block, from the source as it stands: a later word
// moves the start, a stream whose timing moved places it anew, until its
// frame is mixed. Never late: a loop start already mixed gives way to the
// source's next one, but for a start placed before that a later word moved a
// frame or so into the past, which is made at once. A master's pass end (once
// mode) already past starts the deck at once, as its plain signal would.
void Mixer::placeStart_RT(Voice& voice, std::int64_t start, std::int64_t heardNs, std::int64_t serverFrame) {
    voice.startAt = -1;
    std::optional<LoopStart> next = sourceStart_RT(voice, heardNs - kLateSlackNs);
    std::int64_t frame = next ? frameOf_RT(*next, start, heardNs, serverFrame) : start;
    if (next && frame < start) {
        const bool slipped = voice.placedNs >= 0 && start - frame <= lateSlackFrames_ &&
                             sameLoopStart(*next, LoopStart{voice.placedNs, next->passNs, std::nullopt});
        if (!slipped) {
            next = sourceStart_RT(voice, next->atNs + 1);
            frame = next ? frameOf_RT(*next, start, heardNs, serverFrame) : start;
        }
    }
    if (!next) {
        if (voice.source == nullptr && voice.word)
            voice.startAt = start;
        return;
    }
    voice.placedNs = next->atNs;
    voice.startAt = std::max(frame, start);
    const StartSource* placer = voice.source != nullptr ? voice.source : voice.thenFollow;
    if (placer != nullptr) {
        const auto place = placer->placeAt_RT(next->atNs, timing_.durationNs(voice.frames));
        voice.startRate = place ? place->rate : 1.0;
        voice.startPhase = place ? place->phase : 0.0;
    }
}

std::optional<LoopStart> Mixer::sourceStart_RT(const Voice& voice, std::int64_t fromNs) const {
    if (voice.source != nullptr)
        return voice.source->startAtOrAfter_RT(fromNs, timing_.durationNs(voice.frames));
    if (!voice.word)
        return std::nullopt;
    return firstAtOrAfter(*voice.word, fromNs, rate_);
}

std::int64_t Mixer::frameOf_RT(const LoopStart& loopStart, std::int64_t start, std::int64_t heardNs,
                               std::int64_t serverFrame) const {
    const std::int64_t frame = start + framesOfNs(loopStart.atNs - heardNs, rate_);
    if (!loopStart.serverFrame || serverFrame < 0)
        return frame;
    const std::int64_t onServer =
        start + serverFramesApart(*loopStart.serverFrame, static_cast<std::uint32_t>(serverFrame));
    return std::llabs(onServer - frame) <= sameLoopStartFrames_ ? onServer : frame;
}

// A voice that plays on (not fading out to a pause or a jump) comes round to
// its first frame where what is left of its pass runs out; a placed start is
// a loop start too.
void Mixer::publishLoopStart_RT(const Voice& voice, std::size_t index, std::int64_t start, std::int64_t heardNs,
                                std::int64_t serverFrame) {
    std::optional<PublishedLoopStart> next;
    const bool steady = voice.playing && voice.fadeDirection >= 0 && !voice.pendingPause && !voice.pendingJump;
    if (voice.frames > 0 && (voice.startAt >= 0 || steady)) {
        std::int64_t left = voice.frames - voice.position;
        std::int64_t passFrames = voice.frames;
        if (!voice.speed.unity()) {
            // In output frames, at the rate it moves to.
            const double rate = voice.speed.target();
            left = static_cast<std::int64_t>(std::ceil((static_cast<double>(left) - voice.speed.fraction()) / rate));
            passFrames = std::max<std::int64_t>(1, std::llround(static_cast<double>(voice.frames) / rate));
        }
        std::int64_t frame = voice.loop ? start + left % passFrames : start + left;
        if (voice.startAt >= 0)
            frame = voice.startAt;
        PublishedLoopStart published;
        published.frame = frame;
        published.start.atNs = heardNs + timing_.durationNs(frame - start);
        published.start.passNs = voice.loop ? timing_.durationNs(passFrames) : 0;
        if (serverFrame >= 0)
            published.start.serverFrame = static_cast<std::uint32_t>(serverFrame + (frame - start));
        // Counted at a rate other than 1, a pass's frames may round either way.
        const std::int64_t slack = voice.speed.unity() ? 0 : 1;
        published.afterMixedOne =
            voice.loop && voice.startAt < 0 && std::llabs(voice.lastLoopStart - (frame - passFrames)) <= slack;
        next = published;
    }
    reports_[index].publishLoopStart_RT(next);
}

// Where the session places a tape it plays on: a small error is made good by
// a slightly faster or slower rate, a large one by a seek whose fade-out ends
// where the session will then stand. Not while it fades out. A tape played
// once keeps to its one pass: a seek that would take it round into another
// (on past its end, or back to before its start) is not made.
void Mixer::followSession_RT(Voice& voice, std::size_t index, std::int64_t start, std::int64_t heardNs) {
    if (!voice.playing || voice.fadeDirection < 0 || voice.pendingJump || voice.pendingPause || voice.startAt >= 0)
        return;
    const auto place = voice.follow->placeAt_RT(heardNs, timing_.durationNs(voice.frames));
    if (!place)
        return;
    const auto pass = static_cast<double>(voice.frames);
    double phase = place->phase - voice.followPhase;
    if (phase < 0)
        phase += 1;
    const double want = phase * pass;
    const double behind =
        framesBehind(want, static_cast<double>(voice.position) + voice.speed.fraction(), voice.frames, true);
    const FollowStep step = followStep(behind / place->rate, place->rate, rate_);
    voice.speed.glideTo_RT(step.rate, ramp_);
    const double there = std::fmod(want + ramp_ * place->rate, pass);
    const auto at = static_cast<double>(voice.position);
    const bool intoAnotherPass = !voice.loop && (behind > 0 ? there < at : there > at);
    if (step.seek && !intoAnotherPass) {
        voice.pendingJump = true;
        voice.jumpTo = std::clamp<std::int64_t>(std::llround(there), 0, voice.frames - 1);
        voice.jumpSeq = voice.positionSeq;
        startFadeOut_RT(voice, index, start);
    } else if (std::abs(step.rate - voice.anchoredRate) > kReanchorRateChange) {
        anchor_RT(index, start);
    }
}

// A timed start falls on its exact frame: a voice still sounding fades out
// over the ramp before it, so that its first frame is the tape's first.
void Mixer::renderVoice_RT(Voice& voice, std::size_t index, float* out, std::int64_t start, std::int64_t from,
                           std::int64_t to) {
    while (from < to) {
        std::int64_t until = to;
        if (voice.startAt >= 0) {
            if (voice.playing && !voice.pendingPause && voice.fadeDirection >= 0) {
                const std::int64_t fadeFrom = voice.startAt - ramp_;
                if (fadeFrom <= from) {
                    voice.pendingJump = false;
                    voice.pendingPause = true;
                    startFadeOut_RT(voice, index, from);
                } else {
                    until = std::min(until, fadeFrom);
                }
            }
            if (voice.startAt <= from) {
                place_RT(voice, 0);
                voice.positionSeq = voice.startSeq;
                // A tape the session starts plays at its rate from its first
                // frame on, and stays in place with it; one the local master
                // starts plays at its own, or follows the session from the
                // phase it starts at.
                voice.follow = voice.source != nullptr ? voice.source : voice.thenFollow;
                voice.followPhase = voice.source != nullptr ? 0.0 : voice.startPhase;
                voice.speed.set_RT(voice.follow != nullptr ? voice.startRate : 1.0);
                voice.startAt = -1;
                voice.armed = false;
                voice.placedNs = -1;
                start_RT(voice, index, from);
            } else {
                until = std::min(until, voice.startAt);
            }
        }
        if (voice.playing) {
            mixVoice_RT(voice, index, out + 2 * (from - start), static_cast<std::size_t>(until - from), from);
            voice.unheard = false;
        }
        from = until;
    }
}

void Mixer::apply_RT(const Command& command, std::int64_t now) {
    const std::size_t index = command.voice;
    Voice& voice = voices_[index];
    if (command.kind == CommandKind::SetMaster) {
        masterFrom_ = masterStep_ < ramp_ ? masterFrom_ + (masterTo_ - masterFrom_) * shape_[masterStep_] : masterTo_;
        masterTo_ = command.volume;
        masterStep_ = 0;
        return;
    }
    if (command.kind != CommandKind::Attach && voice.samples == nullptr)
        return;
    if (command.echo) {
        echo_RT(voice, index, command, now);
        return;
    }
    voice.seq = command.seq;
    // A transport command of the caller's overrides an armed start.
    if (command.kind == CommandKind::Play || command.kind == CommandKind::Pause || command.kind == CommandKind::Seek ||
        command.kind == CommandKind::DisarmStart) {
        voice.armed = false;
        voice.startAt = -1;
        voice.placedNs = -1;
    }
    const auto clampFrame = [&](std::int64_t frame) { return std::clamp<std::int64_t>(frame, 0, voice.frames); };

    switch (command.kind) {
    case CommandKind::Attach:
        voice = Voice{};
        voice.samples = command.tape->samples.data();
        voice.frames = command.tape->frames();
        voice.channels = command.tape->channels;
        voice.loop = command.loop;
        voice.gainStep = ramp_;
        voice.fadeStep = ramp_;
        voice.seq = voice.positionSeq = command.seq;
        anchor_RT(index, now);
        break;
    case CommandKind::Release:
        if (voice.playing && voice.fadeStep > 0) {
            voice.pendingRelease = true;
            voice.releaseSeq = command.seq;
            startFadeOut_RT(voice, index, now);
        } else {
            release_RT(voice, index, command.seq);
        }
        break;
    case CommandKind::Play:
        if (!voice.playing) {
            if (command.frame >= 0) {
                place_RT(voice, clampFrame(command.frame));
                voice.positionSeq = command.seq;
            }
            start_RT(voice, index, now);
        } else if (command.frame >= 0) {
            voice.pendingJump = true;
            voice.jumpTo = clampFrame(command.frame);
            voice.jumpSeq = command.seq;
            voice.pendingPause = false;
            startFadeOut_RT(voice, index, now);
        } else if (voice.pendingPause) {
            voice.pendingPause = false;
            if (!voice.pendingJump)
                voice.fadeDirection = +1;
        }
        break;
    case CommandKind::Pause:
        if (voice.playing) {
            voice.pendingPause = true;
            startFadeOut_RT(voice, index, now);
        }
        break;
    case CommandKind::Seek:
        if (voice.playing) {
            voice.pendingJump = true;
            voice.jumpTo = clampFrame(command.frame);
            voice.jumpSeq = command.seq;
            startFadeOut_RT(voice, index, now);
        } else {
            place_RT(voice, clampFrame(command.frame));
            voice.positionSeq = command.seq;
            anchor_RT(index, now);
        }
        break;
    case CommandKind::SetLoop:
        voice.loop = command.loop;
        anchor_RT(index, now);
        break;
    case CommandKind::SetGains: {
        voice.volume = command.volume;
        voice.pan = command.pan;
        const auto target = sideGains(command.volume, command.pan);
        if (voice.playing && !voice.unheard) {
            voice.gainFrom = voice.gain;
            voice.gainStep = 0;
        } else {
            voice.gain = target;
            voice.gainStep = ramp_;
        }
        voice.gainTo = target;
        break;
    }
    case CommandKind::TellLoopStart:
        voice.word = LoopStart{command.atNs, command.passNs, std::nullopt};
        if (command.serverFrame >= 0)
            voice.word->serverFrame = static_cast<std::uint32_t>(command.serverFrame);
        break;
    case CommandKind::ArmStart:
        voice.armed = true;
        voice.source = command.source;
        voice.thenFollow = command.source == nullptr ? command.follow : nullptr;
        voice.startRate = 1.0;
        voice.startPhase = 0;
        voice.startAt = -1;
        voice.placedNs = -1;
        voice.startSeq = command.seq;
        break;
    case CommandKind::DisarmStart:
        break;
    case CommandKind::ArmLoopStartVolume:
        voice.loopStartArmed = true;
        voice.loopStartVolume = command.volume;
        break;
    case CommandKind::DisarmLoopStartVolume:
        voice.loopStartArmed = false;
        break;
    case CommandKind::SetRate:
        voice.follow = nullptr;
        if (voice.playing && !voice.unheard)
            voice.speed.glideTo_RT(command.rate, ramp_);
        else
            voice.speed.set_RT(command.rate);
        anchor_RT(index, now);
        break;
    case CommandKind::FollowSession:
        voice.follow = command.source;
        voice.followPhase = 0;
        if (voice.follow == nullptr)
            voice.speed.glideTo_RT(1.0, ramp_);
        break;
    case CommandKind::SetMaster:
        break;
    }
}

// The sound already is what the command asks for: the voice takes its
// sequence number (and, for one that places it, its position's), and tells
// where it stands under them.
void Mixer::echo_RT(Voice& voice, std::size_t index, const Command& command, std::int64_t now) {
    voice.seq = command.seq;
    if (command.kind == CommandKind::Seek || (command.kind == CommandKind::Play && command.frame >= 0))
        voice.positionSeq = command.seq;
    anchor_RT(index, now);
}

// Starts from where the voice stands; from the tape's beginning it starts at
// once (the tape's own cut), from anywhere else it fades in.
void Mixer::start_RT(Voice& voice, std::size_t index, std::int64_t now) {
    voice.playing = true;
    voice.unheard = true;
    voice.pendingJump = voice.pendingPause = false;
    if (voice.position == 0) {
        voice.lastLoopStart = now;
        voice.fadeStep = ramp_;
        voice.fadeDirection = 0;
    } else {
        voice.fadeStep = 0;
        voice.fadeDirection = +1;
    }
    anchor_RT(index, now);
}

void Mixer::startFadeOut_RT(Voice& voice, std::size_t index, std::int64_t now) {
    voice.fadeDirection = -1;
    if (voice.fadeStep == 0)
        finishFadeOut_RT(voice, index, now);
}

void Mixer::finishFadeOut_RT(Voice& voice, std::size_t index, std::int64_t now) {
    voice.fadeDirection = 0;
    voice.fadeStep = 0;
    if (voice.pendingRelease) {
        release_RT(voice, index, voice.releaseSeq);
        return;
    }
    if (voice.pendingJump) {
        place_RT(voice, voice.jumpTo);
        voice.positionSeq = voice.jumpSeq;
        voice.pendingJump = false;
    }
    if (voice.pendingPause) {
        voice.pendingPause = false;
        voice.playing = false;
        voice.fadeStep = ramp_;
        // Silent now: the rate it was gliding to, read from a tape frame.
        voice.speed.set_RT(voice.speed.target());
        voice.speed.onFrame_RT();
        anchor_RT(index, now);
        return;
    }
    start_RT(voice, index, now);
}

void Mixer::release_RT(Voice& voice, std::size_t index, std::uint64_t seq) {
    voice = Voice{};
    voice.gainStep = ramp_;
    voice.fadeStep = ramp_;
    reports_[index].publishLoopStart_RT(std::nullopt);
    reports_[index].releasedSeq.store(seq, std::memory_order_release);
}

void Mixer::place_RT(Voice& voice, std::int64_t frame) {
    voice.position = frame;
    voice.speed.onFrame_RT();
}

void Mixer::anchor_RT(std::size_t index, std::int64_t now, bool ended) {
    Voice& voice = voices_[index];
    voice.anchoredRate = voice.speed.target();
    Anchor anchor;
    anchor.streamFrame = now;
    anchor.tapeFrame = voice.position;
    anchor.seq = voice.seq;
    anchor.positionSeq = voice.positionSeq;
    anchor.moving = voice.playing;
    anchor.loop = voice.loop;
    anchor.ended = ended;
    anchor.rate = voice.anchoredRate;
    reports_[index].publish_RT(anchor);
}

void Mixer::mixVoice_RT(Voice& voice, std::size_t index, float* out, std::size_t frames, std::int64_t start) {
    // Tape frames are read one for one, untouched, unless the voice plays at another rate.
    const bool varispeed = !voice.speed.unity();
    for (std::size_t i = 0; i < frames; ++i) {
        bool wrapped = false;
        if (voice.position >= voice.frames) {
            if (voice.loop) {
                voice.position -= voice.frames;
                voice.lastLoopStart = start + static_cast<std::int64_t>(i);
                wrapped = true;
                // The caller counts the position on at the anchored rate: once
                // a pass it starts afresh from where the tape really stands.
                if (varispeed)
                    anchor_RT(index, start + static_cast<std::int64_t>(i));
            } else if (voice.fadeDirection < 0) {
                // Ran out while fading out: the tape's end is its own cut.
                finishFadeOut_RT(voice, index, start + static_cast<std::int64_t>(i));
                if (voice.samples == nullptr || !voice.playing)
                    return;
                if (voice.position >= voice.frames)
                    continue;
            } else {
                voice.playing = false;
                place_RT(voice, 0);
                anchor_RT(index, start + static_cast<std::int64_t>(i), !voice.armed);
                return;
            }
        }

        if (voice.loopStartArmed && (voice.position == 0 || wrapped)) {
            // The tape's own cut is here: the new level needs no ramp.
            voice.loopStartArmed = false;
            voice.volume = voice.loopStartVolume;
            voice.gainTo = voice.gain = sideGains(voice.volume, voice.pan);
            voice.gainStep = ramp_;
        }
        if (voice.gainStep < ramp_) {
            const float s = shape_[static_cast<std::size_t>(voice.gainStep)];
            voice.gain[0] = voice.gainFrom[0] + (voice.gainTo[0] - voice.gainFrom[0]) * s;
            voice.gain[1] = voice.gainFrom[1] + (voice.gainTo[1] - voice.gainFrom[1]) * s;
            ++voice.gainStep;
        } else {
            voice.gain = voice.gainTo;
        }
        const float fade = shape_[static_cast<std::size_t>(voice.fadeStep)];

        float left = 0;
        float right = 0;
        if (!varispeed) {
            const std::int16_t* frame = voice.samples + voice.position * voice.channels;
            left = frame[0] * kSampleScale * fade;
            right = frame[voice.channels - 1] * kSampleScale * fade;
            ++voice.position;
        } else {
            const double fraction = voice.speed.fraction();
            left = readBetween_RT(voice.samples, voice.frames, voice.channels, 0, voice.position, fraction, voice.loop) *
                   kSampleScale * fade;
            right = readBetween_RT(voice.samples, voice.frames, voice.channels, voice.channels - 1, voice.position,
                                   fraction, voice.loop) *
                    kSampleScale * fade;
            voice.position += voice.speed.advance_RT();
        }
        out[2 * i] += left * voice.gain[0];
        out[2 * i + 1] += right * voice.gain[1];

        if (voice.fadeDirection > 0) {
            if (++voice.fadeStep >= ramp_) {
                voice.fadeStep = ramp_;
                voice.fadeDirection = 0;
            }
        } else if (voice.fadeDirection < 0 && --voice.fadeStep == 0) {
            finishFadeOut_RT(voice, index, start + static_cast<std::int64_t>(i) + 1);
            if (voice.samples == nullptr || !voice.playing)
                return;
        }
    }
}

void Mixer::applyMaster_RT(float* out, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        float master = masterTo_;
        if (masterStep_ < ramp_) {
            master = masterFrom_ + (masterTo_ - masterFrom_) * shape_[static_cast<std::size_t>(masterStep_)];
            ++masterStep_;
        }
        out[2 * i] = std::clamp(out[2 * i] * master, -1.0f, 1.0f);
        out[2 * i + 1] = std::clamp(out[2 * i + 1] * master, -1.0f, 1.0f);
    }
}

} // namespace spoolwave::audio
