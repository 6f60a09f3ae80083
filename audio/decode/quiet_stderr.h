// While one exists, the process's stderr goes nowhere: libmpg123 inside
// libsndfile prints notes about damaged MP3 files there, and its handles offer
// no switch for that. Loads on several threads may overlap: stderr comes back
// when the last of them ends.
#pragma once

namespace spoolwave::audio {

class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
};

} // namespace spoolwave::audio
