#include "file_decoder.h"

#include <sndfile.h>

#include "av_decoder.h"
#include "mp3_decoder.h"
#include "ogg_pages.h"
#include "sndfile_decoder.h"

namespace spoolwave::audio {

std::unique_ptr<FileDecoder> openDecoder(const RegularFile& file) {
    // One Ogg stream of Vorbis or Opus is FFmpeg's alone: one it makes
    // nothing of is damaged, and libvorbis, given such a stream by
    // libsndfile, leaks or crashes.
    if (holdsOneVorbisOrOpusStream(file))
        return AvDecoder::open(file);
    // libsndfile decides what any other file is, MP3 included: its checks
    // keep stray bytes that merely look like a frame from being played as noise.
    std::unique_ptr<SndfileDecoder> sndfile = SndfileDecoder::open(file);
    if (sndfile == nullptr)
        return nullptr;
    if ((sndfile->format() & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        sndfile.reset();
        return Mp3Decoder::open(file);
    }
    return sndfile;
}

} // namespace spoolwave::audio
