// A look at an Ogg file's pages, without decoding them.
#pragma once

#include "regular_file.h"

namespace spoolwave::audio {

// True if the file is one logical stream of Vorbis or Opus: its first page
// begins a stream whose first packet names the codec, and no later page
// begins another. Chained files (one stream after another) and interleaved
// ones are not; damaged bytes between pages and a page cut off by the end of
// the file are passed over.
bool holdsOneVorbisOrOpusStream(const RegularFile& file);

} // namespace spoolwave::audio
