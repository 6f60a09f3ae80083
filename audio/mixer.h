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
#include <vector>

#include "handoff.h"
#include "stream_timing.h"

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

private:
    struct Voice {
        const std::int16_t* samples = nullptr; // null: no tape
        std::int64_t frames = 0;
        int channels = 0;
        std::int64_t position = 0;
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

        // A start from the first frame, to be heard at `startAtNs`; in this
        // block it falls on stream frame `startAt` (-1: no start waits). A
        // start told as a frame of the server's clock keeps it (-1: none).
        std::int64_t startAt = -1;
        std::int64_t startAtNs = 0;
        std::int64_t startServerFrame = -1;
        std::int64_t startPassNs = 0;
        bool startJustAsked = false;
        std::uint64_t startSeq = 0;

        // A volume that takes effect on the frame the tape next stands at its beginning.
        bool loopStartArmed = false;
        float loopStartVolume = 0.0f;

        std::uint64_t seq = 0;         // newest command taken
        std::uint64_t positionSeq = 0; // newest command that placed it
    };

    // `serverFrame`: the block's first frame on the server's clock (-1: none).
    void apply_RT(const Command& command, std::int64_t now, std::int64_t serverFrame);
    void startFadeOut_RT(Voice& voice, std::size_t index, std::int64_t now);
    void finishFadeOut_RT(Voice& voice, std::size_t index, std::int64_t now);
    void release_RT(Voice& voice, std::size_t index, std::uint64_t seq);
    void start_RT(Voice& voice, std::size_t index, std::int64_t now);
    // Places a waiting start in the block that starts at frame `start`, heard
    // from `heardNs` on, `serverFrame` on the server's clock.
    void placeStart_RT(Voice& voice, std::int64_t start, std::int64_t heardNs, std::int64_t serverFrame);
    // Mixes the voice over [from, to) of the block that starts at `start`,
    // carrying out its timed start where it falls.
    void renderVoice_RT(Voice& voice, std::size_t index, float* out, std::int64_t start, std::int64_t from,
                        std::int64_t to);
    void anchor_RT(std::size_t index, std::int64_t now, bool ended = false);
    void mixVoice_RT(Voice& voice, std::size_t index, float* out, std::size_t frames, std::int64_t start);
    void applyMaster_RT(float* out, std::size_t frames);

    int rate_;
    int ramp_;
    // How far a waiting start may slip into the past and still be made at once: 2 ms.
    std::int64_t lateSlack_;
    // A start's frame on the server's clock and its moment agree this closely
    // (20 ms) when both name one clock; beyond it the frame is another server's.
    std::int64_t sameClockFrames_;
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
