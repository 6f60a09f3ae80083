// Small tapes written on the fly for tests.
#pragma once

#include <string>
#include <vector>

struct ToneSpec {
    double seconds = 1.0;
    double frequency = 440.0;
    double amplitude = 0.5;  // of full scale
    int channels = 2;
    int rate = 44100;
    int format = 0;          // libsndfile format; 0 = 16-bit WAV
};

// A fresh directory for one test's files, removed by the test's end of life.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const;
    // The directory itself (mode 0700, as mkdtemp makes it).
    const std::string& root() const { return dir_; }

private:
    std::string dir_;
};

// Writes a sine tone; returns false if libsndfile refused.
bool writeTone(const std::string& path, const ToneSpec& spec);
// Writes interleaved float frames as given.
bool writeFrames(const std::string& path, const std::vector<float>& frames, int channels, int rate, int format = 0);
// Writes arbitrary bytes (bad files).
void writeBytes(const std::string& path, const std::string& bytes);
