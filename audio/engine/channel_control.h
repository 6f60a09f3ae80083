// The caller's side of every channel: what the caller's thread knows and
// answers at once, and the commands it sends to the mixer.
//
// Each call's effect is visible to the next call: play answers playing and a
// seek answers its target before the callback has mixed anything. Once the
// callback's reports show that a change has been heard, the answers follow
// the sound (the position being heard, a pass that has run out).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "handoff.h"
#include "stream_timing.h"

namespace spoolwave::audio {

class Mixer;

enum class ChannelState { Stopped, Playing, Paused };

class ChannelControl {
public:
    // `now` is the clock of the output's timing model (stream_timing.h);
    // `wake` is called after each command is queued (Output::wake).
    explicit ChannelControl(Mixer& mixer, std::function<std::int64_t()> now = monotonicNs,
                            std::function<void()> wake = [] {})
        : mixer_(mixer), now_(std::move(now)), wake_(std::move(wake)) {}

    // Each returns false, changing nothing, when the command cannot be queued.
    bool attach(std::size_t voice, const Tape& tape, bool loop);
    // Returns the sequence number the voice's report acknowledges once the
    // tape is no longer read, or 0 if the command cannot be queued.
    std::uint64_t release(std::size_t voice);
    bool play(std::size_t voice, bool restart);
    bool pause(std::size_t voice);
    bool setPosition(std::size_t voice, std::int64_t frame);
    bool setLoop(std::size_t voice, bool loop);
    // Volume 0..1 and pan -1..1, already clamped.
    bool setVolume(std::size_t voice, float volume);
    bool setPan(std::size_t voice, float pan);
    bool setMaster(float volume);

    // The local master's latest word on its loop start, which a start armed
    // to the master's word follows.
    bool tellLoopStart(std::size_t voice, const LoopStart& word);
    // Plays from the tape's first frame on the next loop start of `source`
    // (null: of the local master's word), placed and followed by the callback
    // until that frame is mixed. Until it is heard the voice answers as it did.
    // A start on the master's word then follows `follow` (if any) from the
    // phase it starts at in it.
    bool armStart(std::size_t voice, const StartSource* source, const StartSource* follow = nullptr);
    // Calls off an armed start that has not begun; so do play, pause and a seek.
    bool disarmStart(std::size_t voice);
    // Plays at `rate` tape frames per output frame, gliding there (1: the
    // tape's own speed; its pitch moves with it).
    bool setRate(std::size_t voice, double rate);
    // While the voice plays on, it stays where `source` places it, at the
    // source's rate (null: no longer). A start armed to a source that places
    // tapes follows it from its first frame on, through pauses and seeks (it
    // stays in the session), until a start armed to the local master's word
    // (unless it then follows too), a rate of the caller's or a null source
    // ends it.
    bool followSession(std::size_t voice, const StartSource* source);
    // An armed start whose first frame has not been mixed yet.
    bool startWaiting(std::size_t voice) const;
    // From the voice's next loop start on (the frame its tape next stands at
    // its beginning, by a wrap or a start from the top) its volume is `volume`;
    // none disarms it.
    bool setVolumeAtLoopStart(std::size_t voice, std::optional<float> volume);

    // The voice's next loop start heard at or after `nowNs` (in once mode:
    // where its pass ends), as its callback last published it. None while it
    // does not play on steadily.
    std::optional<LoopStart> nextLoopStart(std::size_t voice, std::int64_t nowNs) const;

    // While set, every command is an echo (Command::echo): the caller's
    // record of what the callback already did on a MIDI event's frame.
    void setEcho(bool echo) { echo_ = echo; }

    ChannelState state(std::size_t voice);
    std::int64_t position(std::size_t voice);
    bool loop(std::size_t voice) const { return views_[voice].loop; }
    bool released(std::size_t voice, std::uint64_t seq) const;

private:
    struct View {
        std::int64_t frames = 0;
        ChannelState state = ChannelState::Stopped;
        bool loop = false;
        std::int64_t position = 0;      // placed by the newest attach, seek or restart
        std::uint64_t positionSeq = 0;
        std::uint64_t playSeq = 0;      // newest play
        std::uint64_t armSeq = 0;       // an armed start not yet heard (0: none)
        float volume = 1.0f;
        float pan = 0.0f;
    };

    bool send(Command command);
    bool sendGains(std::size_t voice, float volume, float pan);
public:
    // The stream frame being heard now.
    std::int64_t heardFrame();

private:

    Mixer& mixer_;
    std::function<std::int64_t()> now_;
    std::function<void()> wake_;
    std::uint64_t nextSeq_ = 1;
    bool echo_ = false;
    std::int64_t heard_ = 0; // the latest frame answered as heard
    std::array<View, kMaxVoices> views_{};
};

} // namespace spoolwave::audio
