// Resampling to the output rate with libsoxr (high quality), in chunks, so a
// 48 kHz or Opus tape plays at its own pitch.
#pragma once

#include <cstddef>
#include <vector>

typedef struct soxr* soxr_t;

namespace spoolwave::audio {

class Resampler {
public:
    Resampler(double fromRate, double toRate, int channels);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    bool ok() const { return soxr_ != nullptr; }
    // Resamples `frames` input frames; pass nullptr to flush what is left at the end.
    // The result stays valid until the next call.
    const std::vector<float>& process(const float* in, std::size_t frames);

private:
    soxr_t soxr_ = nullptr;
    int channels_;
    double ratio_;
    std::vector<float> out_;
};

} // namespace spoolwave::audio
