// Stands in for the output of an engine whose sound server has not answered
// yet: it renders nothing and counts as failed, so the engine holds what the
// caller does as it does while a lost server is away, until a real output
// opens in its place.
#pragma once

#include "output.h"

namespace spoolwave::audio {

class AbsentOutput final : public Output {
public:
    AbsentOutput(int rate, int periodMs) : rate_(rate), periodMs_(periodMs) {}

    bool open(int) override { return false; }
    bool start(Mixer&, int, int) override { return false; }
    void stop() override {}
    bool setBuffer(int) override { return true; }

    int rate() const override { return rate_; }
    int bufferMs() const override { return 0; }
    int periodMs() const override { return periodMs_; }
    // Not known until a server answers; the engine then asks the real output's.
    int minimumBufferMs() const override { return 0; }
    bool failed() const override { return true; }
    std::uint64_t underruns() const override { return 0; }

private:
    int rate_;
    int periodMs_;
};

} // namespace spoolwave::audio
