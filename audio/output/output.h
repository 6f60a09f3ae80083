// Where the mix goes. An output calls the mixer's render from its own
// real-time thread (or, offline, from the caller's), tells it when each block
// will be heard (stream_timing.h), and reports the stream it really got.
//
// Life: open() connects and fixes the rate; start() begins rendering; stop()
// ends it, and once it returns the mixer is never called again. All of these
// run on the caller's thread.
#pragma once

#include <cstdint>

#include "stream_timing.h"

namespace spoolwave::audio {

class Mixer;

// What an output calls itself on its sound server unless named otherwise.
inline constexpr const char* kOutputName = "Spool Wave";

class Output {
public:
    virtual ~Output() = default;

    // Connects to the sound server, asking for `rate`; false within about a
    // second, printing nothing, when none answers. The rate it got is rate().
    virtual bool open(int rate) = 0;
    // Starts rendering `mixer` with a latency of about `bufferMs`, asking for
    // sound every `periodMs`.
    virtual bool start(Mixer& mixer, int bufferMs, int periodMs) = 0;
    virtual void stop() = 0;
    // Asks for a new latency; false if the server refused it.
    virtual bool setBuffer(int bufferMs) = 0;

    virtual int rate() const = 0;
    // What the stream really has, in milliseconds.
    virtual int bufferMs() const = 0;
    virtual int periodMs() const = 0;
    // The smallest buffer, beyond the period, that plays without underruns.
    virtual int minimumBufferMs() const = 0;
    // The server has gone: the mixer is not called again.
    virtual bool failed() const = 0;
    // Times the stream ran dry since it started.
    virtual std::uint64_t underruns() const = 0;

    // A command has just been queued for the mixer (caller's thread, after
    // the queue's push). An output that stopped asking for sound while all was
    // silent asks again, in time for the command. Never blocks.
    virtual void wake() {}

    // The clock the timing model's moments are read on: CLOCK_MONOTONIC for
    // every real output.
    virtual std::int64_t nowNs() const { return monotonicNs(); }
};

} // namespace spoolwave::audio
