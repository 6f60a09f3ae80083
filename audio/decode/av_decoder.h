// Ogg Vorbis and Opus through FFmpeg's decoders, which take well under half
// of libvorbis's time and about two thirds of libopus's. The file is read
// through a FileCursor like every other decoder's, never opened by name.
// Each decoder works on one thread; the loader decides on any other.
#pragma once

#include <cstdint>
#include <memory>

#include "file_cursor.h"
#include "file_decoder.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;

namespace spoolwave::audio {

class AvDecoder final : public FileDecoder {
public:
    // nullptr unless the file's first Ogg stream is Vorbis or Opus and
    // yields at least one frame. Only for files of one logical stream
    // (ogg_pages.h): FFmpeg would decode a chained stream with the first
    // one's codebooks.
    static std::unique_ptr<AvDecoder> open(const RegularFile& file);
    ~AvDecoder() override;
    AvDecoder(const AvDecoder&) = delete;
    AvDecoder& operator=(const AvDecoder&) = delete;

    std::size_t read(float* out, std::size_t frames) override;
    std::size_t readExact(std::int16_t* out, std::size_t frames) override;
    // Lands on the exact frame: decodes from the page before it and drops
    // what comes before.
    bool seek(std::int64_t frame) override;
    std::unique_ptr<FileDecoder> another() const override;

private:
    explicit AvDecoder(const RegularFile& file) : file_(file), cursor_(file) {}

    bool start();
    // Decodes the next frame into frame_, placed right after the last one;
    // false at the end, or where the stream changes its rate, channels or
    // sample format.
    bool nextFrame();
    // Places frame_ by its timestamp, if it has a believable one. Only a
    // stream's first frame and the first after a seek are placed so: the
    // demuxer misplaces the packets of a last page that holds short blocks,
    // where counting does not.
    bool placeFrame();
    // Sends the stream's next packet to the codec, or tells it the file has
    // ended. False once there is nothing more to send.
    bool feedCodec();
    // Drops what comes before `target` (in frames); false if the stream ends first.
    bool skipTo(std::int64_t target);
    // A timestamp of the stream in frames.
    std::int64_t framesOf(std::int64_t timestamp) const;

    const RegularFile& file_;
    FileCursor cursor_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    bool fileEnded_ = false; // the codec has been told
    bool ended_ = false;
    // Frames of frame_ already handed out.
    int used_ = 0;
    // Where frame_ starts, in frames, as are the two below.
    std::int64_t position_ = 0;
    // Where the first frame starts: frame 0 of the tape.
    std::int64_t origin_ = 0;
    // Where the last granule position says the stream ends.
    std::int64_t end_ = INT64_MAX;
};

} // namespace spoolwave::audio
