// How a channel is mixed: the callback side of the layer. It owns every
// voice's playing state, takes commands from the queue at the start of each
// render, mixes the voices into interleaved stereo float, and reports back
// through the voices' reports and the stream clock (see handoff.h).
//
// Tests render it exactly as the sound server's callback does, without a device.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "handoff.h"
#include "stream_timing.h"
#include "varispeed.h"

namespace spoolwave::audio {

class Mixer {
public:
    explicit Mixer(int rate);

    int rate() const { return rate_; }
    // Frames over which a command's change is smoothed (about 5 ms).
    int rampFrames() const { return ramp_; }

    // Caller's side of the hand-off.
    CommandQueue& commands() { return commands_; }
    const VoiceReport& report(std::size_t voice) const { return reports_[voice]; }
    const StreamTiming& timing() const { return timing_; }
    // The stream frame from which on nothing has sounded and no command has
    // been taken; -1 while a voice plays. Once that frame has been heard (and
    // no command waits) the output may stop asking for sound.
    std::int64_t silentSince() const { return silentSince_.load(std::memory_order_acquire); }

    // Callback: writes `frames` frames of stereo float into `out`; the first
    // of them is heard at monotonic time `heardNs`, and is `serverFrame` on
    // the server's frame clock (-1: it has none; stream_timing.h).
    void render_RT(float* out, std::size_t frames, std::int64_t heardNs, std::int64_t serverFrame = -1);

    // Callback, between two renders: the command takes effect on the frame
    // the next render begins with, the frame of the MIDI event that asked for
    // it. It keeps the voice's sequence numbers: the caller's echo of it
    // (Command::echo) moves them on.
    void applyNow_RT(const Command& command);
    // The voice plays on (not fading out to a pause).
    bool playing_RT(std::size_t voice) const;
    bool loops_RT(std::size_t voice) const { return voices_[voice].loop; }
    float pan_RT(std::size_t voice) const { return voices_[voice].pan; }
    float volume_RT(std::size_t voice) const { return voices_[voice].volume; }
    // The stream frame the next render begins with.
    std::int64_t mixed_RT() const { return mixed_; }
    // Where the voice reads on its tape, between frames at a rate other than 1.
    double readPosition_RT(std::size_t voice) const {
        return static_cast<double>(voices_[voice].position) + voices_[voice].speed.fraction();
    }
    // The stream frame at which the voice last stood at its first frame (-1: none).
    std::int64_t lastLoopStart_RT(std::size_t voice) const { return voices_[voice].lastLoopStart; }
    // A level waits for the voice's next loop start.
    bool loopStartVolumeArmed_RT(std::size_t voice) const { return voices_[voice].loopStartArmed; }
    // While no output renders (its sound server is away), on the caller's
    // thread: takes the queued commands as a block of no frames would and
    // ends every fade-out at once, since nothing is heard; the voices then
    // stand as the caller's answers say, and no tape moves on. `nowNs` is the
    // moment the frame after the last one mixed counts as heard.
    void standStill(std::int64_t nowNs);

private:
    struct Voice {
        const std::int16_t* samples = nullptr; // null: no tape
        std::int64_t frames = 0;
        int channels = 0;
        std::int64_t position = 0;
        // Its rate, and where between `position` and the next frame it reads.
        Varispeed speed;
        bool playing = false;
        bool loop = false;
        // Started, but not a frame mixed yet: a gain change needs no ramp.
        bool unheard = false;

        float volume = 1.0f;
        float pan = 0.0f;

        // Per-side gain, moving from `gainFrom` to `gainTo` over the ramp.
        std::array<float, 2> gainFrom{1.0f, 1.0f};
        std::array<float, 2> gainTo{1.0f, 1.0f};
        std::array<float, 2> gain{1.0f, 1.0f};
        int gainStep = 0;

        // Fade of the whole voice for pause, resume, seek and restart:
        // shape index 0 (silent) .. ramp (full); direction -1, 0 or +1.
        int fadeStep = 0;
        int fadeDirection = 0;

        // What happens once a fade-out has finished.
        bool pendingJump = false;
        std::int64_t jumpTo = 0;
        std::uint64_t jumpSeq = 0;
        bool pendingPause = false;
        bool pendingRelease = false;
        std::uint64_t releaseSeq = 0;

        // A start from the tape's first frame, armed to a source of loop
        // starts: every block places it afresh on the source's next loop
        // start, on stream frame `startAt` (-1: none placed in this block),
        // heard at `placedNs` (-1: never placed yet).
        bool armed = false;
        const StartSource* source = nullptr; // null: the local master's word
        std::optional<LoopStart> word;       // the local master's latest word
        std::int64_t startAt = -1;
        std::int64_t placedNs = -1;
        std::uint64_t startSeq = 0;
        // A start on the master's word that follows `thenFollow` once it
        // plays (null: none), keeping the place it starts at in it.
        const StartSource* thenFollow = nullptr;
        // The rate the placing source (`source`, else `thenFollow`) asks for
        // on the placed start, and its phase there.
        double startRate = 1.0;
        double startPhase = 0;

        // The source it stays in place with while it plays (null: none), at
        // `followPhase` (0..1 of its pass) behind where the source places
        // it: a tape started on the master's word keeps the phase it started
        // at, so that one longer than the master's loop is not sought away.
        const StartSource* follow = nullptr;
        double followPhase = 0;
        // The rate its newest anchor tells.
        double anchoredRate = 1.0;
        // The stream frame at which the tape last stood at its first frame (-1: none).
        std::int64_t lastLoopStart = -1;

        // A volume that takes effect on the frame the tape next stands at its beginning.
        bool loopStartArmed = false;
        float loopStartVolume = 0.0f;

        std::uint64_t seq = 0;         // newest command taken
        std::uint64_t positionSeq = 0; // newest command that placed it
    };

    // Applies every queued command at stream frame `now`; false if none waited.
    bool takeCommands_RT(std::int64_t now);
    void apply_RT(const Command& command, std::int64_t now);
    void echo_RT(Voice& voice, std::size_t index, const Command& command, std::int64_t now);
    void startFadeOut_RT(Voice& voice, std::size_t index, std::int64_t now);
    void finishFadeOut_RT(Voice& voice, std::size_t index, std::int64_t now);
    void release_RT(Voice& voice, std::size_t index, std::uint64_t seq);
    void start_RT(Voice& voice, std::size_t index, std::int64_t now);
    // Places an armed start in the block that starts at frame `start`, heard
    // from `heardNs` on, `serverFrame` on the server's clock (-1: none).
    void placeStart_RT(Voice& voice, std::int64_t start, std::int64_t heardNs, std::int64_t serverFrame);
    // The armed source's first loop start heard at or after `fromNs`.
    std::optional<LoopStart> sourceStart_RT(const Voice& voice, std::int64_t fromNs) const;
    // The stream frame a loop start falls on, for the block at `start`: on a
    // frame of the server's clock where it names one of this server.
    std::int64_t frameOf_RT(const LoopStart& loopStart, std::int64_t start, std::int64_t heardNs,
                            std::int64_t serverFrame) const;
    // Tells where the voice's next loop start falls, as this block sees it.
    void publishLoopStart_RT(const Voice& voice, std::size_t index, std::int64_t start, std::int64_t heardNs,
                             std::int64_t serverFrame);
    // Mixes the voice over [from, to) of the block that starts at `start`,
    // carrying out its timed start where it falls.
    void renderVoice_RT(Voice& voice, std::size_t index, float* out, std::int64_t start, std::int64_t from,
                        std::int64_t to);
    // A voice that follows a source: sets its rate for the block heard from
    // `heardNs` on, or seeks where it stands too far from its place.
    void followSession_RT(Voice& voice, std::size_t index, std::int64_t start, std::int64_t heardNs);
    // Positions the voice on a tape frame, read from its start.
    static void place_RT(Voice& voice, std::int64_t frame);
    void anchor_RT(std::size_t index, std::int64_t now, bool ended = false);
    void mixVoice_RT(Voice& voice, std::size_t index, float* out, std::size_t frames, std::int64_t start);
    void applyMaster_RT(float* out, std::size_t frames);

    int rate_;
    int ramp_;
    // kLateSlackNs and kSameLoopStartNs in frames (tolerances.h).
    std::int64_t lateSlackFrames_;
    std::int64_t sameLoopStartFrames_;
    std::vector<float> shape_; // raised cosine, ramp_ + 1 points from 0 to 1
    CommandQueue commands_;
    std::array<Voice, kMaxVoices> voices_{};
    std::array<VoiceReport, kMaxVoices> reports_{};
    StreamTiming timing_;
    std::int64_t mixed_ = 0;
    bool playing_ = false;     // some voice plays after the last render
    std::int64_t quietFrom_ = 0; // the frame after the last one that sounded or took a command
    std::atomic<std::int64_t> silentSince_{0};
    float masterFrom_ = 1.0f;
    float masterTo_ = 1.0f;
    int masterStep_ = 0;
};

} // namespace spoolwave::audio
