/*
 * Turns each call on a voice into a numbered command on the mixer's queue, and notes the expected
 * result in that voice's View once the command is queued. The queries then weigh the View against
 * the anchors the callback reports: an anchor whose sequence number is older than the View's is
 * stale, and the View answers instead. The counter, the Views and the heard frame have no lock,
 * and the queue allows one producer, so all of this belongs to a single thread.
 */
#include "channel_control.h"

#include <algorithm>

#include "mixer.h"
#include "tape.h"

namespace spoolwave::audio {

bool ChannelControl::send(Command command) {
    // Callers that need a command's number read nextSeq_ just before calling here. A full queue
    // leaves the counter alone, so the next command takes the same number.
    command.seq = nextSeq_;
    command.echo = echo_;
    if (!mixer_.commands().push(command))
        return false;
    ++nextSeq_;
    // Comes after the push, since the wake may make the mixer take the command at once.
    wake_();
    return true;
}

bool ChannelControl::attach(std::size_t voice, const Tape& tape, bool loop) {
    Command command{.kind = CommandKind::Attach, .voice = static_cast<std::uint32_t>(voice)};
    command.tape = &tape;
    command.loop = loop;
    const std::uint64_t seq = nextSeq_;
    if (!send(command))
        return false;
    // A fresh View also resets volume, pan, play state and any armed start. Its positionSeq keeps
    // anchors of the slot's previous tape from answering for this one.
    views_[voice] = View{.frames = tape.frames(), .loop = loop, .positionSeq = seq};
    return true;
}

std::uint64_t ChannelControl::release(std::size_t voice) {
    const std::uint64_t seq = nextSeq_;
    // Numbers start at 1, so 0 is free to mean failure.
    if (!send({.kind = CommandKind::Release, .voice = static_cast<std::uint32_t>(voice)}))
        return 0;
    views_[voice] = View{};
    return seq;
}

bool ChannelControl::play(std::size_t voice, bool restart) {
    View& view = views_[voice];
    const std::uint64_t seq = nextSeq_;
    if (!send({.kind = CommandKind::Play, .voice = static_cast<std::uint32_t>(voice), .frame = restart ? 0 : -1}))
        return false;
    if (restart) {
        view.position = 0;
        view.positionSeq = seq;
    }
    // An ended anchor with a smaller number belongs to an earlier pass and must not stop this
    // play.
    view.playSeq = seq;
    view.armSeq = 0;
    view.state = ChannelState::Playing;
    return true;
}

bool ChannelControl::pause(std::size_t voice) {
    View& view = views_[voice];
    if (view.armSeq != 0)
        disarmStart(voice);
    // Asks state() rather than the View, so that a pass already heard running out counts as
    // stopped. Pausing a stopped voice gives false, a paused one true, and neither queues a Pause.
    if (state(voice) != ChannelState::Playing)
        return view.state == ChannelState::Paused;
    if (!send({.kind = CommandKind::Pause, .voice = static_cast<std::uint32_t>(voice)}))
        return false;
    view.armSeq = 0;
    view.state = ChannelState::Paused;
    return true;
}

bool ChannelControl::setPosition(std::size_t voice, std::int64_t frame) {
    View& view = views_[voice];
    // The end itself is allowed: with 1000 frames, 1500 becomes 1000 and -5 becomes 0.
    frame = std::clamp<std::int64_t>(frame, 0, view.frames);
    const std::uint64_t seq = nextSeq_;
    if (!send({.kind = CommandKind::Seek, .voice = static_cast<std::uint32_t>(voice), .frame = frame}))
        return false;
    view.armSeq = 0;
    view.position = frame;
    view.positionSeq = seq;
    return true;
}

bool ChannelControl::setLoop(std::size_t voice, bool loop) {
    Command command{.kind = CommandKind::SetLoop, .voice = static_cast<std::uint32_t>(voice)};
    command.loop = loop;
    if (!send(command))
        return false;
    views_[voice].loop = loop;
    return true;
}

bool ChannelControl::sendGains(std::size_t voice, float volume, float pan) {
    Command command{.kind = CommandKind::SetGains, .voice = static_cast<std::uint32_t>(voice)};
    command.volume = volume;
    command.pan = pan;
    if (!send(command))
        return false;
    // Kept because SetGains carries both values: setVolume resends the pan noted here, and setPan
    // the volume.
    views_[voice].volume = volume;
    views_[voice].pan = pan;
    return true;
}

bool ChannelControl::setVolume(std::size_t voice, float volume) { return sendGains(voice, volume, views_[voice].pan); }

bool ChannelControl::setPan(std::size_t voice, float pan) { return sendGains(voice, views_[voice].volume, pan); }

bool ChannelControl::setMaster(float volume) {
    Command command{.kind = CommandKind::SetMaster};
    command.volume = volume;
    return send(command);
}

bool ChannelControl::tellLoopStart(std::size_t voice, const LoopStart& word) {
    Command command{.kind = CommandKind::TellLoopStart, .voice = static_cast<std::uint32_t>(voice)};
    command.atNs = word.atNs;
    command.passNs = word.passNs;
    // Widened to 64 bits so that every 32-bit server frame stays distinct from -1, which means
    // none.
    command.serverFrame = word.serverFrame ? std::int64_t{*word.serverFrame} : -1;
    return send(command);
}

bool ChannelControl::armStart(std::size_t voice, const StartSource* source, const StartSource* follow) {
    const std::uint64_t seq = nextSeq_;
    Command command{.kind = CommandKind::ArmStart, .voice = static_cast<std::uint32_t>(voice)};
    command.source = source;
    command.follow = follow;
    if (!send(command))
        return false;
    views_[voice].armSeq = seq;
    return true;
}

bool ChannelControl::disarmStart(std::size_t voice) {
    if (!send({.kind = CommandKind::DisarmStart, .voice = static_cast<std::uint32_t>(voice)}))
        return false;
    views_[voice].armSeq = 0;
    return true;
}

bool ChannelControl::setRate(std::size_t voice, double rate) {
    Command command{.kind = CommandKind::SetRate, .voice = static_cast<std::uint32_t>(voice)};
    command.rate = rate;
    return send(command);
}

bool ChannelControl::followSession(std::size_t voice, const StartSource* source) {
    Command command{.kind = CommandKind::FollowSession, .voice = static_cast<std::uint32_t>(voice)};
    command.source = source;
    return send(command);
}

bool ChannelControl::startWaiting(std::size_t voice) const {
    const View& view = views_[voice];
    Anchor newest;
    // INT64_MAX selects the newest anchor even if it is not heard yet, so the wait ends when the
    // start is mixed, whereas state() holds out until it is heard.
    return view.armSeq != 0 &&
           !(mixer_.report(voice).anchorAt(INT64_MAX, newest) && newest.positionSeq >= view.armSeq);
}

bool ChannelControl::setVolumeAtLoopStart(std::size_t voice, std::optional<float> volume) {
    Command command{.kind = volume ? CommandKind::ArmLoopStartVolume : CommandKind::DisarmLoopStartVolume,
                    .voice = static_cast<std::uint32_t>(voice)};
    command.volume = volume.value_or(0.0f);
    return send(command);
}

std::optional<LoopStart> ChannelControl::nextLoopStart(std::size_t voice, std::int64_t nowNs) const {
    const auto published = mixer_.report(voice).loopStart();
    if (!published)
        return std::nullopt;
    const LoopStart& next = published->start;
    // The published start may lie a whole pass beyond one that is mixed but not yet heard. With
    // atNs 10 s, passNs 4 s and nowNs 5 s, the start at 6 s is still to come and is the answer.
    if (published->afterMixedOne && next.atNs - next.passNs >= nowNs)
        return passesLater(next, -1, mixer_.rate());
    return firstAtOrAfter(next, nowNs, mixer_.rate());
}

ChannelState ChannelControl::state(std::size_t voice) {
    View& view = views_[voice];
    Anchor anchor;
    // An armed start heard begun: the voice plays, whoever asked.
    if (view.armSeq != 0 && mixer_.report(voice).anchorAt(heardFrame(), anchor) &&
        anchor.positionSeq >= view.armSeq && anchor.moving) {
        view.state = ChannelState::Playing;
        // The arm command's number now stands for the play, so an ended anchor from before it
        // cannot stop the voice.
        view.playSeq = view.armSeq;
        view.armSeq = 0;
    }
    if (view.state != ChannelState::Playing)
        return view.state;
    // A pass that ran out after the newest play was taken: heard as stopped.
    if (mixer_.report(voice).anchorAt(heardFrame(), anchor) && anchor.ended && anchor.seq >= view.playSeq) {
        view.state = ChannelState::Stopped;
        view.position = 0;
        view.positionSeq = anchor.positionSeq;
    }
    return view.state;
}

std::int64_t ChannelControl::position(std::size_t voice) {
    const View& view = views_[voice];
    const std::int64_t heard = heardFrame();
    Anchor anchor;
    // After a seek numbered 12, the target is the answer until an anchor with positionSeq 12 or
    // more is heard.
    if (!mixer_.report(voice).anchorAt(heard, anchor) || anchor.positionSeq < view.positionSeq)
        return view.position;
    if (!anchor.moving)
        return anchor.tapeFrame;
    // anchorAt falls back to the oldest anchor it holds when none has been reached, so the
    // difference can be negative.
    const std::int64_t since = std::max<std::int64_t>(0, heard - anchor.streamFrame);
    // From tape frame 1000, 480 stream frames at rate 1.5 give 1720.
    const std::int64_t moved =
        anchor.tapeFrame + (anchor.rate == 1.0 ? since : std::llround(static_cast<double>(since) * anchor.rate));
    // Wraps by the anchor's loop flag, the one in force in the sound heard: 2300 in a 1000-frame
    // tape gives 300. An empty tape would divide by zero.
    if (anchor.loop)
        return view.frames > 0 ? moved % view.frames : 0;
    return std::min(moved, view.frames);
}

bool ChannelControl::released(std::size_t voice, std::uint64_t seq) const {
    // A later release also covers earlier ones. The report starts at 0, so a failed release's 0
    // must be ruled out before asking.
    return mixer_.report(voice).releasedSeq.load(std::memory_order_acquire) >= seq;
}

// Never earlier than a frame already answered: a sound server that corrects
// its latency estimate by a few milliseconds (as PulseAudio does now and then,
// and right after an uncork) must not make a position step back.
std::int64_t ChannelControl::heardFrame() {
    const StreamTiming& timing = mixer_.timing();
    if (!timing.known())
        return 0;
    // The estimate cannot run past what has been mixed. If 48000 was answered and the new estimate
    // is 47800, the answer stays 48000, for all voices alike.
    heard_ = std::max(heard_, std::clamp<std::int64_t>(timing.frameHeardAt(now_()), 0, timing.mixed()));
    return heard_;
}

} // namespace spoolwave::audio
