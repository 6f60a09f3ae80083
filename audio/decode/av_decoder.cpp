#include "av_decoder.h"

#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace spoolwave::audio {

namespace {

constexpr int kIoBytes = 64 * 1024;
// Timestamps beyond this many frames (millions of years) are damage, not time.
constexpr std::int64_t kFarthest = std::int64_t{1} << 53;

FileCursor& cursorOf(void* data) { return *static_cast<FileCursor*>(data); }

int readFile(void* data, std::uint8_t* out, int bytes) {
    const std::int64_t got = cursorOf(data).read(out, static_cast<std::size_t>(std::max(bytes, 0)));
    if (got < 0)
        return AVERROR(EIO);
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

std::int64_t seekFile(void* data, std::int64_t offset, int whence) {
    FileCursor& cursor = cursorOf(data);
    if ((whence & AVSEEK_SIZE) != 0)
        return cursor.size();
    const std::int64_t at = cursor.seek(offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(EINVAL) : at;
}

int positionOf(AVChannel channel) {
    switch (channel) {
    case AV_CHAN_FRONT_LEFT:
        return SF_CHANNEL_MAP_FRONT_LEFT;
    case AV_CHAN_FRONT_RIGHT:
        return SF_CHANNEL_MAP_FRONT_RIGHT;
    case AV_CHAN_FRONT_CENTER:
        return SF_CHANNEL_MAP_FRONT_CENTER;
    case AV_CHAN_LOW_FREQUENCY:
    case AV_CHAN_LOW_FREQUENCY_2:
        return SF_CHANNEL_MAP_LFE;
    case AV_CHAN_BACK_LEFT:
        return SF_CHANNEL_MAP_REAR_LEFT;
    case AV_CHAN_BACK_RIGHT:
        return SF_CHANNEL_MAP_REAR_RIGHT;
    case AV_CHAN_FRONT_LEFT_OF_CENTER:
        return SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER;
    case AV_CHAN_FRONT_RIGHT_OF_CENTER:
        return SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER;
    case AV_CHAN_BACK_CENTER:
        return SF_CHANNEL_MAP_REAR_CENTER;
    case AV_CHAN_SIDE_LEFT:
        return SF_CHANNEL_MAP_SIDE_LEFT;
    case AV_CHAN_SIDE_RIGHT:
        return SF_CHANNEL_MAP_SIDE_RIGHT;
    case AV_CHAN_TOP_CENTER:
        return SF_CHANNEL_MAP_TOP_CENTER;
    case AV_CHAN_TOP_FRONT_LEFT:
        return SF_CHANNEL_MAP_TOP_FRONT_LEFT;
    case AV_CHAN_TOP_FRONT_CENTER:
        return SF_CHANNEL_MAP_TOP_FRONT_CENTER;
    case AV_CHAN_TOP_FRONT_RIGHT:
        return SF_CHANNEL_MAP_TOP_FRONT_RIGHT;
    case AV_CHAN_TOP_BACK_LEFT:
        return SF_CHANNEL_MAP_TOP_REAR_LEFT;
    case AV_CHAN_TOP_BACK_CENTER:
        return SF_CHANNEL_MAP_TOP_REAR_CENTER;
    case AV_CHAN_TOP_BACK_RIGHT:
        return SF_CHANNEL_MAP_TOP_REAR_RIGHT;
    case AV_CHAN_STEREO_LEFT:
        return SF_CHANNEL_MAP_LEFT;
    case AV_CHAN_STEREO_RIGHT:
        return SF_CHANNEL_MAP_RIGHT;
    default:
        return SF_CHANNEL_MAP_INVALID;
    }
}

// The codecs give their channels in FFmpeg's order and name each one's place.
std::vector<int> positionsOf(const AVChannelLayout& layout) {
    if (layout.nb_channels <= 2 || layout.order == AV_CHANNEL_ORDER_UNSPEC)
        return {};
    std::vector<int> positions;
    for (int channel = 0; channel < layout.nb_channels; ++channel)
        positions.push_back(positionOf(av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(channel))));
    return positions;
}

bool isOurs(AVCodecID codec) { return codec == AV_CODEC_ID_VORBIS || codec == AV_CODEC_ID_OPUS; }

} // namespace

std::unique_ptr<AvDecoder> AvDecoder::open(const RegularFile& file) {
    // FFmpeg reports damaged files on stderr; a load prints nothing.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    std::unique_ptr<AvDecoder> decoder(new AvDecoder(file));
    if (!decoder->start())
        return nullptr;
    return decoder;
}

bool AvDecoder::start() {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBytes));
    if (buffer == nullptr)
        return false;
    io_ = avio_alloc_context(buffer, kIoBytes, 0, &cursor_, readFile, nullptr, seekFile);
    if (io_ == nullptr) {
        av_free(buffer);
        return false;
    }
    format_ = avformat_alloc_context();
    if (format_ == nullptr)
        return false;
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The Ogg demuxer alone: no probing, and no other container's parser sees the bytes.
    if (avformat_open_input(&format_, nullptr, av_find_input_format("ogg"), nullptr) < 0)
        return false;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (stream_ < 0 && isOurs(format_->streams[i]->codecpar->codec_id))
            stream_ = static_cast<int>(i);
        else
            format_->streams[i]->discard = AVDISCARD_ALL;
    }
    if (stream_ < 0)
        return false;
    const AVCodec* codec = avcodec_find_decoder(format_->streams[stream_]->codecpar->codec_id);
    if (codec == nullptr)
        return false;
    codec_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (codec_ == nullptr || packet_ == nullptr || frame_ == nullptr ||
        avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0)
        return false;
    codec_->thread_count = 1;
    // Opus's pre-skip is dropped by the codec, which moves the first frame's
    // timestamp past it only when it knows the stream's time base.
    codec_->pkt_timebase = format_->streams[stream_]->time_base;
    if (avcodec_open2(codec_, codec, nullptr) < 0)
        return false;
    channels_ = codec_->ch_layout.nb_channels;
    rate_ = codec_->sample_rate;
    if (channels_ < 1 || rate_ < 1 || !nextFrame())
        return false;

    // The stream starts where the demuxer says (a Vorbis stream may begin
    // with frames its first granule position cuts off) and ends at its last
    // granule position. Where the first audio page is also the last, the
    // demuxer cannot time that page: its timestamps then run late by the
    // first packet's length, and the end counts from the first frame.
    const AVStream* stream = format_->streams[stream_];
    const bool timed = stream->start_time != AV_NOPTS_VALUE && placeFrame();
    if (timed && !skipTo(framesOf(stream->start_time)))
        return false;
    origin_ = position_ + used_;
    // A damaged last page may claim any length: one beyond belief cuts nothing.
    const std::int64_t length = stream->duration == AV_NOPTS_VALUE ? INT64_MAX : framesOf(stream->duration);
    if (length >= -kFarthest && length <= kFarthest) {
        end_ = origin_ + length - stream->codecpar->initial_padding;
        announcedFrames_ = std::max<std::int64_t>(0, end_ - origin_);
    }
    // Seeking goes by timestamps, which must count from the first frame.
    seekable_ = timed && origin_ == framesOf(stream->start_time) && (io_->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    positions_ = positionsOf(codec_->ch_layout);
    needsLeadIn_ = true;
    return true;
}

AvDecoder::~AvDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    if (io_ != nullptr) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

bool AvDecoder::feedCodec() {
    if (fileEnded_)
        return false;
    for (;;) {
        if (av_read_frame(format_, packet_) < 0) {
            fileEnded_ = true;
            avcodec_send_packet(codec_, nullptr);
            return true;
        }
        // The end is cut at end_ instead: the demuxer's account of the last
        // packet's padding is wrong where it could not time the start. It
        // gives one only on a last page, whose granule position end_ knows.
        std::size_t size = 0;
        std::uint8_t* skip = av_packet_get_side_data(packet_, AV_PKT_DATA_SKIP_SAMPLES, &size);
        if (skip != nullptr && size >= 8)
            std::memset(skip + 4, 0, 4);
        const bool sent = packet_->stream_index == stream_ && avcodec_send_packet(codec_, packet_) == 0;
        av_packet_unref(packet_);
        // A packet the codec refuses is passed over: the rest may be sound.
        if (sent)
            return true;
    }
}

bool AvDecoder::nextFrame() {
    position_ += frame_->nb_samples;
    av_frame_unref(frame_);
    used_ = 0;
    while (!ended_) {
        const int result = avcodec_receive_frame(codec_, frame_);
        if (result == 0) {
            const bool same = frame_->sample_rate == rate_ && frame_->ch_layout.nb_channels == channels_ &&
                              (frame_->format == AV_SAMPLE_FMT_FLTP || frame_->format == AV_SAMPLE_FMT_FLT);
            if (!same) {
                av_frame_unref(frame_);
                ended_ = true;
            } else if (frame_->nb_samples > 0) {
                return true;
            }
        } else if (result == AVERROR_EOF || !feedCodec()) {
            // Anything but "send more" is a damaged packet, which feeding passes over.
            ended_ = true;
        }
    }
    return false;
}

bool AvDecoder::placeFrame() {
    if (frame_->pts == AV_NOPTS_VALUE)
        return false;
    const std::int64_t at = framesOf(frame_->pts);
    if (at < -kFarthest || at > kFarthest)
        return false;
    position_ = at;
    return true;
}

std::int64_t AvDecoder::framesOf(std::int64_t timestamp) const {
    return av_rescale_q(timestamp, format_->streams[stream_]->time_base, AVRational{1, rate_});
}

std::size_t AvDecoder::read(float* out, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(channels_);
    std::size_t done = 0;
    while (done < frames) {
        if (used_ >= frame_->nb_samples && !nextFrame())
            break;
        const std::int64_t left = end_ - (position_ + used_);
        if (left <= 0)
            break;
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(
            {static_cast<std::int64_t>(frames - done), frame_->nb_samples - used_, left}));
        float* into = out + done * channels;
        if (frame_->format == AV_SAMPLE_FMT_FLT) {
            const auto* from = reinterpret_cast<const float*>(frame_->data[0]) + static_cast<std::size_t>(used_) * channels;
            std::memcpy(into, from, take * channels * sizeof(float));
        } else {
            for (std::size_t c = 0; c < channels; ++c) {
                const auto* plane = reinterpret_cast<const float*>(frame_->extended_data[c]) + used_;
                for (std::size_t i = 0; i < take; ++i)
                    into[i * channels + c] = plane[i];
            }
        }
        used_ += static_cast<int>(take);
        done += take;
    }
    return done;
}

std::size_t AvDecoder::readExact(std::int16_t*, std::size_t) { return 0; }

bool AvDecoder::skipTo(std::int64_t target) {
    while (position_ + frame_->nb_samples <= target)
        if (!nextFrame())
            return false;
    used_ = static_cast<int>(std::max<std::int64_t>(0, target - position_));
    return true;
}

bool AvDecoder::seek(std::int64_t frame) {
    const std::int64_t target = origin_ + frame;
    const std::int64_t timestamp = av_rescale_q(target, AVRational{1, rate_}, format_->streams[stream_]->time_base);
    if (avformat_seek_file(format_, stream_, INT64_MIN, timestamp, timestamp, 0) < 0)
        return false;
    avcodec_flush_buffers(codec_);
    av_frame_unref(frame_);
    fileEnded_ = false;
    ended_ = false;
    // Frames without a timestamp cannot be placed; a later page's can.
    do {
        if (!nextFrame())
            return false;
    } while (!placeFrame());
    return position_ <= target && skipTo(target);
}

std::unique_ptr<FileDecoder> AvDecoder::another() const { return open(file_); }

} // namespace spoolwave::audio
