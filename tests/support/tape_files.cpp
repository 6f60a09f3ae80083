/*
 * Makes audio and raw files for tests, in a directory that is removed with its TempDir.
 * writeTone() computes interleaved samples and leaves the encoding to writeFrames(), which writes
 * them through libsndfile.
 */
#include "tape_files.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

TempDir::TempDir() {
    // mkdtemp() overwrites the X's in place, so it needs a modifiable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "spoolwave-test-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string TempDir::path(const std::string& name) const { return dir_ + "/" + name; }

bool writeFrames(const std::string& path, const std::vector<float>& frames, int channels, int rate, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format != 0 ? format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // libsndfile counts frames, not samples: 8 floats in 2 channels are 4 frames. A short write
    // gives false.
    const sf_count_t count = static_cast<sf_count_t>(frames.size()) / channels;
    const bool ok = sf_writef_float(file, frames.data(), count) == count;
    sf_close(file);
    return ok;
}

bool writeTone(const std::string& path, const ToneSpec& spec) {
    // Rounded, so that a product falling just under a whole number does not lose a frame; 0.5 s at
    // 44100 gives 22050.
    const auto count = static_cast<std::size_t>(std::llround(spec.seconds * spec.rate));
    std::vector<float> frames(count * static_cast<std::size_t>(spec.channels));
    for (std::size_t i = 0; i < count; ++i) {
        // The phase is computed from i each time, so rounding errors do not build up over a long
        // tone. Every channel gets the same value.
        const float v = static_cast<float>(spec.amplitude * std::sin(2.0 * M_PI * spec.frequency * i / spec.rate));
        for (int c = 0; c < spec.channels; ++c)
            frames[i * spec.channels + c] = v;
    }
    return writeFrames(path, frames, spec.channels, spec.rate, spec.format);
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
