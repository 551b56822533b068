#include "codec/video_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/pixfmt.h>
}

#include <mutex>

#include "bas/retained.h"
#include "codec/codec_errors.h"

namespace {

// Bytes of the stream's media head in front of the H.264 data of a live frame.
constexpr int k_media_head_size = 16;

// Whether the bytes begin an H.264 byte stream: a start code, then the
// header of a unit a stream is made of (forbidden bit clear, type 1 to 23).
bool begins_byte_stream(const uint8_t* p, int length) {
    int code = 0;
    if (length >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1)
        code = 4;
    else if (length >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1)
        code = 3;
    if (code == 0 || length <= code) return false;
    const uint8_t header = p[code];
    const int type = header & 0x1f;
    return (header & 0x80) == 0 && type >= 1 && type <= 23;
}

// The library skips whatever precedes the first start code, but media-head
// bytes can themselves form one and would then be parsed as a unit: a live
// video head begins with one (channel 0, source 1: 00 00 01 00), and its
// time stamp may hold another whose following bytes read as a slice. So
// unless the buffer itself begins a byte stream, the head is left out when
// the stream begins right after it.
int h264_offset(const uint8_t* p, int length) {
    if (begins_byte_stream(p, length)) return 0;
    if (length > k_media_head_size &&
        begins_byte_stream(p + k_media_head_size, length - k_media_head_size))
        return k_media_head_size;
    return 0;
}

bool is_planar_420(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

void empty_picture(yuv_r* picture) {
    if (picture && picture->x_valid())
        picture->refer_data(0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
}

}  // namespace

codec_video_t::codec_video_t() {
    lock_.x_new_instance();
}

codec_video_t::~codec_video_t() {
    clean();
    lock_.release();
}

void codec_video_t::register_library() {
    // Codec registration is automatic since the library's 4.0 releases; the
    // step remains only as the flag.
    library_registered_ = true;
}

int codec_video_t::init() {
    if (!library_registered_) register_library();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) return k_codec_no_h264_decoder;
    // A repeated init replaces what an earlier one opened instead of losing it.
    if (decoder_ || frame_ || packet_) clean();
    decoder_ = avcodec_alloc_context3(codec);
    if (!decoder_) return k_codec_no_context;
    decoder_->codec_id = AV_CODEC_ID_H264;
    decoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    decoder_->codec_type = AVMEDIA_TYPE_VIDEO;
    // One decoding thread: frame threading would hold pictures back and the
    // caller expects the picture of the packet it just gave.
    decoder_->thread_count = 1;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) return k_codec_open_failed;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) return k_codec_no_frame;
    return 0;
}

int codec_video_t::init2(int, int) {
    if (!library_registered_) register_library();
    return k_codec_no_h264_encoder;
}

void codec_video_t::clean() {
    std::lock_guard<const mutex_r> guard(lock_);
    if (decoder_) avcodec_free_context(&decoder_);
    if (frame_) av_frame_free(&frame_);
    if (packet_) av_packet_free(&packet_);
}

int codec_video_t::decode(yuv_r* picture, const void* data, int length) {
    std::lock_guard<const mutex_r> guard(lock_);
    if (!data || length <= 0) {
        empty_picture(picture);
        return k_codec_bad_argument;
    }
    if (!picture || !picture->x_valid()) return k_codec_bad_argument;
    retained<yuv_r> hold(*picture);
    if (busy_) {
        empty_picture(picture);
        return k_codec_busy;
    }
    if (!decoder_ || !frame_ || !packet_) {
        empty_picture(picture);
        return k_codec_bad_argument;
    }

    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const int skip = h264_offset(bytes, length);
    busy_ = true;
    // The packet only borrows the caller's buffer; the library takes its own
    // reference when it needs the data beyond this call.
    packet_->data = const_cast<uint8_t*>(bytes + skip);
    packet_->size = length - skip;
    int rc = avcodec_send_packet(decoder_, packet_);
    if (rc == AVERROR(EAGAIN)) {
        // A picture of earlier input is still queued (one buffer held more
        // than one frame) and the decoder takes nothing more until it is
        // out: answer that picture and queue this packet behind it, rather
        // than refusing every packet from now on.
        rc = avcodec_receive_frame(decoder_, frame_);
        if (rc >= 0) avcodec_send_packet(decoder_, packet_);
    } else if (rc >= 0) {
        rc = avcodec_receive_frame(decoder_, frame_);
    }
    packet_->data = nullptr;
    packet_->size = 0;
    busy_ = false;

    // The picture describes 8-bit 4:2:0 planes; a stream in another layout
    // (4:2:2, 4:4:4, monochrome, 10-bit) finishes no picture that it could
    // describe.
    if (rc < 0 || !is_planar_420(frame_->format)) {
        empty_picture(picture);
        return k_codec_no_picture;
    }
    // The frame's own size: the context already carries the size of the
    // latest parameter set, which need not be this frame's.
    picture->refer_data(frame_->width, frame_->height, frame_->linesize[0], frame_->linesize[1],
                        frame_->linesize[2], frame_->data[0], frame_->data[1], frame_->data[2]);
    return 0;
}

int codec_video_t::encode(const void** out, int* out_length, const void* picture,
                          int picture_length, int width, int height, int bit_rate) {
    std::lock_guard<const mutex_r> guard(lock_);
    if (!out || !out_length || !picture || picture_length == 0 || width == 0 || height == 0 ||
        bit_rate == 0)
        return k_codec_bad_argument;
    const int64_t w = width & ~1;
    const int64_t h = height & ~1;
    const int64_t y_size = w * h;
    const int64_t chroma_size = y_size / 4;
    if (picture_length < y_size + 2 * chroma_size) return k_codec_picture_short;
    *out = nullptr;
    *out_length = 0;
    return k_codec_bad_argument;  // no encoder is ever open
}
