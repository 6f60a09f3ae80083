// A look at an Ogg file's pages, without decoding them.
#pragma once

#include "regular_file.h"

namespace spoolwave::audio {

// True if the file is one logical stream of Vorbis or Opus: its first packet
// names the codec, every page has the first page's serial number, only the
// first begins a stream and only the last ends one. Chained files (one
// stream after another) and interleaved ones are not; a page cut off by the
// end of the file is fine, a damaged one is not.
bool holdsOneVorbisOrOpusStream(const RegularFile& file);

} // namespace spoolwave::audio
