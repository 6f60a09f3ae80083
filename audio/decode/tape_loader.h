// Loads a whole file as a tape at the output rate.
#pragma once

#include <memory>

#include "tape.h"

namespace spoolwave::audio {

// Decodes, resamples and converts; nullptr if the file is missing, empty,
// undecodable or yields no sound at all. Prints nothing.
std::unique_ptr<Tape> loadTape(const char* path, int outputRate);

} // namespace spoolwave::audio
