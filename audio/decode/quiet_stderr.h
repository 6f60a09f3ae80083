// While one exists, the process's stderr goes nowhere: libmpg123 inside
// libsndfile prints notes about damaged MP3 files there, and its handles offer
// no switch for that. Loading is brief and happens on the caller's thread.
#pragma once

namespace spoolwave::audio {

class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

} // namespace spoolwave::audio
