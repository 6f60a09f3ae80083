// What a test hears: the sound a deck sends out, as it reaches the speakers,
// recorded from a sound server (monitor_recording.h, jack_recording.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class HeardRecording {
public:
    virtual ~HeardRecording() = default;

    virtual bool ok() const = 0;
    // Frames heard so far: a mark to cut the recording at later.
    virtual std::size_t frames() const = 0;
    // Stops and returns every interleaved stereo 16-bit sample recorded.
    virtual std::vector<std::int16_t> stop() = 0;
    virtual int rate() const = 0;
    // Times the server said it missed a deadline while recording (a cycle
    // lost or late), or -1 where the server does not say.
    virtual int xruns() const { return -1; }
};
