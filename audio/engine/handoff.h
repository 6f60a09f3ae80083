// Everything that crosses between the caller's thread and the audio callback.
//
// Caller -> callback: one single-producer single-consumer queue of plain commands.
// Callback -> caller: the MIDI events the callback read (PressQueue), in order.
// Callback -> caller: per voice, where its motion last changed (anchors),
// where its next loop start falls, and which tape it has let go; for the stream, when each frame is heard
// (stream_timing.h). Reports are written only by the callback and read with
// seqlocks, so the callback never waits for the caller.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <optional>

#include "loop_start.h"
#include "seq_lock.h"
#include "start_source.h"

namespace spoolwave::audio {

struct Tape;

inline constexpr std::size_t kMaxVoices = 64;

enum class CommandKind : std::uint8_t {
    Attach,    // voice starts holding tape, stopped at its beginning
    Release,   // voice lets go of its tape (after fading out if audible)
    Play,      // frame < 0: resume where it stands; otherwise from frame
    Pause,
    Seek,      // to frame
    SetLoop,
    SetGains,  // volume 0..1, pan -1..1
    SetMaster, // volume 0..1 of the whole output
    TellLoopStart, // the local master's latest word on its loop start: `atNs`, `passNs`, `serverFrame`
    ArmStart,      // from the tape's first frame, on the next loop start of `source` (null: the master's word)
    DisarmStart,   // an armed start that has not begun is called off
    ArmLoopStartVolume,    // volume 0..1 from the voice's next loop start on
    DisarmLoopStartVolume,
    SetRate,       // plays at `rate` tape frames per output frame (1: its own speed)
    FollowSession, // while it plays, stays where `source` places it (null: no longer)
};

struct Command {
    CommandKind kind{};
    std::uint32_t voice = 0;
    std::uint64_t seq = 0; // increasing; reported back in anchors and releases
    const Tape* tape = nullptr;
    std::int64_t frame = 0;
    bool loop = false;
    float volume = 1.0f;
    float pan = 0.0f;
    std::int64_t atNs = 0;
    std::int64_t passNs = 0;
    std::int64_t serverFrame = -1; // TellLoopStart: also this frame of the server's clock (-1: none)
    const StartSource* source = nullptr;
    // ArmStart on the master's word: the source its tape then follows, from
    // the place it starts at in it (null: none).
    const StartSource* follow = nullptr;
    double rate = 1.0;
    // The caller's record of a change the callback already made on a MIDI
    // event's frame: it moves the voice's sequence numbers on, nothing else.
    bool echo = false;
};

// Bounded single-producer single-consumer ring: one thread pushes, one pops.
// Neither ever waits, so either may be the callback.
template <typename T, std::size_t Capacity>
class SpscRing {
public:
    // Producer. False when full (the consumer is not draining).
    bool push(const T& item) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t next = (head + 1) % Capacity;
        if (next == tail_.load(std::memory_order_acquire))
            return false;
        slots_[head] = item;
        head_.store(next, std::memory_order_release);
        return true;
    }
    // Producer: the next push will succeed.
    bool hasRoom() const {
        return (head_.load(std::memory_order_relaxed) + 1) % Capacity != tail_.load(std::memory_order_acquire);
    }
    // Consumer: nothing waits.
    bool empty() const { return tail_.load(std::memory_order_relaxed) == head_.load(std::memory_order_acquire); }
    // Consumer.
    bool pop(T& item) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire))
            return false;
        item = slots_[tail];
        tail_.store((tail + 1) % Capacity, std::memory_order_release);
        return true;
    }

private:
    std::array<T, Capacity> slots_{};
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

// Caller -> callback.
using CommandQueue = SpscRing<Command, 1024>;

// A MIDI event the callback read, for the caller's thread: `applied` when
// the callback has already made its change to the sound.
struct ReceivedMidi {
    std::uint8_t status = 0; // 0x90 note, 0xB0 control change (channel in the low bits)
    std::uint8_t number = 0;
    std::uint8_t value = 0;  // a note's velocity (0: released), a controller's value
    // What its binding asks: a key's code (0: none) or a slider (0: none,
    // 1 level, 2 pan, 3 position).
    std::int32_t key = 0;
    std::uint8_t slider = 0;
    bool applied = false;
};

// Callback -> caller.
using PressQueue = SpscRing<ReceivedMidi, 4096>;

// From stream frame `streamFrame` on, the voice stands at (or moves on from)
// tape frame `tapeFrame`. `seq` is the newest command the voice had taken then,
// `positionSeq` the newest one that put it somewhere (attach, seek, restart).
struct Anchor {
    std::int64_t streamFrame = 0;
    std::int64_t tapeFrame = 0;
    std::uint64_t seq = 0;
    std::uint64_t positionSeq = 0;
    bool moving = false;
    bool loop = false;
    bool ended = false; // a pass without the loop flag ran out
    double rate = 1.0;  // tape frames per stream frame while it moves
};

// The voice's next loop start as its latest block saw it: the stream frame at
// which its tape next stands at its first frame (in once mode: where its pass
// ends), when that frame is heard, and the same frame on the server's clock.
// `afterMixedOne`: the loop start a pass before it has been mixed too (the
// tape came round to it, or started there); a stream with a long latency may
// not have played it yet.
struct PublishedLoopStart {
    std::int64_t frame = 0;
    LoopStart start;
    bool afterMixedOne = false;
};

struct VoiceReport {
    static constexpr std::size_t kAnchors = 16;

    // Callback, every block: none while the voice does not play steadily on.
    void publishLoopStart_RT(const std::optional<PublishedLoopStart>& next) {
        loopStartLock.beginWrite_RT();
        loopStartKnown.store(next.has_value(), std::memory_order_relaxed);
        if (next) {
            loopStartFrame.store(next->frame, std::memory_order_relaxed);
            loopStartNs.store(next->start.atNs, std::memory_order_relaxed);
            loopStartPassNs.store(next->start.passNs, std::memory_order_relaxed);
            loopStartServerFrame.store(next->start.serverFrame ? std::int64_t{*next->start.serverFrame} : -1,
                                       std::memory_order_relaxed);
            loopStartAfterMixed.store(next->afterMixedOne, std::memory_order_relaxed);
        }
        loopStartLock.endWrite_RT();
    }

    std::optional<PublishedLoopStart> loopStart() const {
        std::optional<PublishedLoopStart> next;
        loopStartLock.read([&] {
            next.reset();
            if (!loopStartKnown.load(std::memory_order_relaxed))
                return;
            PublishedLoopStart found;
            found.frame = loopStartFrame.load(std::memory_order_relaxed);
            found.start.atNs = loopStartNs.load(std::memory_order_relaxed);
            found.start.passNs = loopStartPassNs.load(std::memory_order_relaxed);
            const std::int64_t serverFrame = loopStartServerFrame.load(std::memory_order_relaxed);
            if (serverFrame >= 0)
                found.start.serverFrame = static_cast<std::uint32_t>(serverFrame);
            found.afterMixedOne = loopStartAfterMixed.load(std::memory_order_relaxed);
            next = found;
        });
        return next;
    }

    void publish_RT(const Anchor& anchor) {
        lock.beginWrite_RT();
        const std::uint64_t n = count.load(std::memory_order_relaxed);
        Slot& slot = slots[n % kAnchors];
        slot.streamFrame.store(anchor.streamFrame, std::memory_order_relaxed);
        slot.tapeFrame.store(anchor.tapeFrame, std::memory_order_relaxed);
        slot.seq.store(anchor.seq, std::memory_order_relaxed);
        slot.positionSeq.store(anchor.positionSeq, std::memory_order_relaxed);
        slot.rate.store(anchor.rate, std::memory_order_relaxed);
        slot.flags.store(static_cast<std::uint8_t>(anchor.moving | anchor.loop << 1 | anchor.ended << 2),
                         std::memory_order_relaxed);
        count.store(n + 1, std::memory_order_relaxed);
        lock.endWrite_RT();
    }

    // The newest anchor in effect at stream frame `heard`; false if none is known.
    bool anchorAt(std::int64_t heard, Anchor& found) const {
        bool ok = false;
        lock.read([&] {
            ok = false;
            const std::uint64_t n = count.load(std::memory_order_relaxed);
            const std::uint64_t oldest = n > kAnchors ? n - kAnchors : 0;
            for (std::uint64_t i = n; i-- > oldest;) {
                const Slot& slot = slots[i % kAnchors];
                found.streamFrame = slot.streamFrame.load(std::memory_order_relaxed);
                found.tapeFrame = slot.tapeFrame.load(std::memory_order_relaxed);
                found.seq = slot.seq.load(std::memory_order_relaxed);
                found.positionSeq = slot.positionSeq.load(std::memory_order_relaxed);
                found.rate = slot.rate.load(std::memory_order_relaxed);
                const auto flags = slot.flags.load(std::memory_order_relaxed);
                found.moving = flags & 1;
                found.loop = flags & 2;
                found.ended = flags & 4;
                ok = true;
                if (found.streamFrame <= heard)
                    break;
            }
        });
        return ok;
    }

    // Newest Release command carried out: its tape is no longer read.
    std::atomic<std::uint64_t> releasedSeq{0};

private:
    struct Slot {
        std::atomic<std::int64_t> streamFrame{0};
        std::atomic<std::int64_t> tapeFrame{0};
        std::atomic<std::uint64_t> seq{0};
        std::atomic<std::uint64_t> positionSeq{0};
        std::atomic<double> rate{1.0};
        std::atomic<std::uint8_t> flags{0};
    };
    SeqLock lock;
    std::atomic<std::uint64_t> count{0};
    std::array<Slot, kAnchors> slots{};

    SeqLock loopStartLock;
    std::atomic<bool> loopStartKnown{false};
    std::atomic<std::int64_t> loopStartFrame{0};
    std::atomic<std::int64_t> loopStartNs{0};
    std::atomic<std::int64_t> loopStartPassNs{0};
    std::atomic<std::int64_t> loopStartServerFrame{-1};
    std::atomic<bool> loopStartAfterMixed{false};
};

} // namespace spoolwave::audio
