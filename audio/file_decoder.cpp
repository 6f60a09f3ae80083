#include "file_decoder.h"

#include <sndfile.h>

#include "av_decoder.h"
#include "mp3_decoder.h"
#include "ogg_pages.h"
#include "sndfile_decoder.h"

namespace spoolwave::audio {

std::unique_ptr<FileDecoder> openDecoder(const RegularFile& file) {
    // libsndfile decides what the file is, MP3 included: its checks keep
    // stray bytes that merely look like a frame from being played as noise.
    std::unique_ptr<SndfileDecoder> sndfile = SndfileDecoder::open(file);
    if (sndfile == nullptr)
        return nullptr;
    if ((sndfile->format() & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        sndfile.reset();
        return Mp3Decoder::open(file);
    }
    const int codec = sndfile->format() & SF_FORMAT_SUBMASK;
    if ((sndfile->format() & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG &&
        (codec == SF_FORMAT_VORBIS || codec == SF_FORMAT_OPUS) && holdsOneLogicalStream(file)) {
        // A stream FFmpeg makes nothing of is damaged: libvorbis, given its
        // broken headers, crashes when libsndfile seeks.
        sndfile.reset();
        return AvDecoder::open(file);
    }
    return sndfile;
}

} // namespace spoolwave::audio
