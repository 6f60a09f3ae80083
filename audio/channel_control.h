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

    // Plays from the tape's first frame so that it is heard at monotonic time
    // `atNs` (stream_timing.h); if the mix has passed that moment when the
    // command arrives, a whole pass of `passNs` later (0: at once). Until then
    // the channel answers playing and its position follows what is still heard.
    // A `serverFrame` names the same moment on the server's frame clock; on
    // that server the start falls on that very frame.
    bool playAt(std::size_t voice, std::int64_t atNs, std::int64_t passNs,
                std::optional<std::uint32_t> serverFrame = std::nullopt);
    // A start placed by playAt that still waits moves to `serverFrame` (heard
    // at `atNs`) if it was placed on a frame of the server's clock, or to the
    // moment `atNs` alone if it was placed by a moment; a start that has
    // begun, or a frame already mixed, leaves everything as it is.
    bool moveWaitingStart(std::size_t voice, std::int64_t atNs,
                          std::optional<std::uint32_t> serverFrame = std::nullopt);
    // From the voice's next loop start on (the frame its tape next stands at
    // its beginning, by a wrap or a start from the top) its volume is `volume`;
    // none disarms it.
    bool setVolumeAtLoopStart(std::size_t voice, std::optional<float> volume);

    // The stream frame at which a playing voice's tape next returns to its
    // first frame (in once mode: where its pass ends) at or after the frame
    // heard now. None while it is not playing, or placed but not yet mixed.
    struct LoopStart {
        std::int64_t frame;
        std::int64_t passFrames;
        bool loop;
    };
    std::optional<LoopStart> nextLoopStart(std::size_t voice);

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
    std::int64_t heard_ = 0; // the latest frame answered as heard
    std::array<View, kMaxVoices> views_{};
};

} // namespace spoolwave::audio
