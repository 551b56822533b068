#pragma once
// H.264 test clips made with the codec library's libx264 encoder at run time,
// and a plain library decoder to compare the codec object against.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace media_test {

using bytes = std::vector<uint8_t>;

struct h264_clip {
    int width = 0;
    int height = 0;
    std::vector<bytes> packets;  // one frame each, Annex B, parameter sets in key frames
};

// A ramp that runs up from 64 to 191 and back down, over and over: it
// never leaves that range, so it never wraps round a byte into a hard edge.
inline uint8_t chroma_ramp(int t) {
    const int phase = ((t % 256) + 256) % 256;
    return static_cast<uint8_t>(64 + (phase < 128 ? phase : 255 - phase));
}

// A moving pattern that changes every frame in luma and chroma: diagonal
// luma stripes with sharp edges, over chroma that changes smoothly down
// (blue-yellow) and across (red-green) at any picture size.
inline void fill_pattern(AVFrame* f, int index) {
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x)
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(x * 3 + y * 2 + index * 5);
    const bool half = f->format == AV_PIX_FMT_YUV420P;
    for (int y = 0; y < (half ? f->height / 2 : f->height); ++y)
        for (int x = 0; x < (half ? f->width / 2 : f->width); ++x) {
            f->data[1][y * f->linesize[1] + x] = chroma_ramp(64 + y - index * 2);
            f->data[2][y * f->linesize[2] + x] = chroma_ramp(x + index * 3);
        }
}

// How a clip is made: its pictures, its key-frame distance and the
// encoder's settings.
struct h264_clip_settings {
    int gop = 12;
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    const char* preset = "ultrafast";
    int crf = 28;
    void (*fill)(AVFrame* f, int index) = fill_pattern;
};

// False when the library has no libx264 encoder.
inline bool make_h264_clip(int width, int height, int frames, h264_clip* clip,
                           const h264_clip_settings& settings) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return false;
    av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are of no use here
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->pix_fmt = settings.format;
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    c->gop_size = settings.gop;
    c->max_b_frames = 0;
    c->thread_count = 1;
    av_opt_set(c->priv_data, "preset", settings.preset, 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c->priv_data, "crf", std::to_string(settings.crf).c_str(), 0);
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return false;
    }
    AVFrame* f = av_frame_alloc();
    f->format = c->pix_fmt;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 0);
    AVPacket* p = av_packet_alloc();
    clip->width = width;
    clip->height = height;
    clip->packets.clear();
    auto drain = [&] {
        while (avcodec_receive_packet(c, p) >= 0) {
            clip->packets.emplace_back(p->data, p->data + p->size);
            av_packet_unref(p);
        }
    };
    for (int i = 0; i < frames; ++i) {
        av_frame_make_writable(f);
        settings.fill(f, i);
        f->pts = i;
        avcodec_send_frame(c, f);
        drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return static_cast<int>(clip->packets.size()) == frames;
}

inline bool make_h264_clip(int width, int height, int frames, h264_clip* clip, int gop = 12,
                           AVPixelFormat format = AV_PIX_FMT_YUV420P) {
    h264_clip_settings settings;
    settings.gop = gop;
    settings.format = format;
    return make_h264_clip(width, height, frames, clip, settings);
}

// The packet behind a 16-byte media head, as the live stream delivers it.
inline bytes with_media_head(const bytes& packet, const uint8_t (&head)[16]) {
    bytes out(head, head + 16);
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

// Offsets of the start codes (of 3 or 4 bytes) and the NAL unit types.
struct nal_unit {
    size_t offset;  // of the start code
    int type;
};
inline std::vector<nal_unit> nal_units(const bytes& b) {
    std::vector<nal_unit> units;
    for (size_t i = 0; i + 3 < b.size(); ++i) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            const size_t start = (i > 0 && b[i - 1] == 0) ? i - 1 : i;
            units.push_back({start, b[i + 3] & 0x1F});
            i += 2;
        }
    }
    return units;
}

// Plain use of the library's decoder, the yardstick of the codec object.
class plain_decoder {
public:
    plain_decoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        c_ = avcodec_alloc_context3(codec);
        c_->thread_count = 1;
        avcodec_open2(c_, codec, nullptr);
        f_ = av_frame_alloc();
        p_ = av_packet_alloc();
    }
    ~plain_decoder() {
        av_packet_free(&p_);
        av_frame_free(&f_);
        avcodec_free_context(&c_);
    }
    plain_decoder(const plain_decoder&) = delete;
    plain_decoder& operator=(const plain_decoder&) = delete;

    // The frame of this packet, or null.
    const AVFrame* decode(const uint8_t* data, int size) {
        p_->data = const_cast<uint8_t*>(data);
        p_->size = size;
        int rc = avcodec_send_packet(c_, p_);
        p_->data = nullptr;
        p_->size = 0;
        if (rc < 0) return nullptr;
        rc = avcodec_receive_frame(c_, f_);
        return rc < 0 ? nullptr : f_;
    }
    const AVCodecContext* context() const { return c_; }

private:
    AVCodecContext* c_ = nullptr;
    AVFrame* f_ = nullptr;
    AVPacket* p_ = nullptr;
};

}  // namespace media_test
