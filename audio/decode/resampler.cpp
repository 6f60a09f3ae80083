/*
 * Runs interleaved float chunks through one libsoxr stream, whose filter keeps its state between
 * calls, so chunks must come in order and the flush last. Check ok() before the first call to
 * process().
 */
#include "resampler.h"

#include <soxr.h>

#include <cmath>

namespace spoolwave::audio {

Resampler::Resampler(double fromRate, double toRate, int channels)
    : channels_(channels), ratio_(toRate / fromRate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // One thread: the work stays on the caller's.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(fromRate, toRate, static_cast<unsigned>(channels), &error, &io, &quality, &runtime);
    if (error != nullptr)
        soxr_ = nullptr;
}

Resampler::~Resampler() {
    if (soxr_ != nullptr)
        soxr_delete(soxr_);
}

const std::vector<float>& Resampler::process(const float* in, std::size_t frames) {
    // 1000 frames from 44100 to 48000 Hz give 1089 rounded up, so room is 5185.
    const auto channels = static_cast<std::size_t>(channels_);
    // Flushing yields the filter's tail, a few thousand frames at most.
    const std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio_)) + 4096;
    out_.resize(room * channels);
    std::size_t made = 0;
    for (;;) {
        std::size_t used = 0;
        std::size_t done = 0;
        soxr_process(soxr_, in, frames, &used, out_.data() + made * channels, room - made, &done);
        made += done;
        if (in != nullptr) {
            in += used * channels;
            frames -= used;
        }
        // With input, the loop ends once all of it is taken; a flush goes on until nothing more
        // comes out.
        if ((in != nullptr && frames == 0) || done == 0 || made == room)
            break;
    }
    out_.resize(made * channels);
    return out_;
}

} // namespace spoolwave::audio
