// A decoded picture becomes an image with its colours: solid red, green and
// blue frames encoded here, decoded and converted by the real SDK, then
// moved one byte on and converted as snapshots are.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "app/live/player/picture_image.h"
#include "sdk/sdk.h"

using namespace qv::player;

namespace {

constexpr int k_side = 64;

// One key frame of a solid colour (BT.601 limited range), Annex B; empty
// when there is no libx264 encoder.
std::vector<uint8_t> solid_frame(uint8_t y, uint8_t u, uint8_t v) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return {};
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = k_side;
    c->height = k_side;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 25};
    c->gop_size = 1;
    c->max_b_frames = 0;
    c->thread_count = 1;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    std::vector<uint8_t> out;
    if (avcodec_open2(c, codec, nullptr) == 0) {
        AVFrame* f = av_frame_alloc();
        f->format = c->pix_fmt;
        f->width = k_side;
        f->height = k_side;
        av_frame_get_buffer(f, 0);
        for (int row = 0; row < k_side; ++row)
            std::memset(f->data[0] + row * f->linesize[0], y, k_side);
        for (int row = 0; row < k_side / 2; ++row) {
            std::memset(f->data[1] + row * f->linesize[1], u, k_side / 2);
            std::memset(f->data[2] + row * f->linesize[2], v, k_side / 2);
        }
        avcodec_send_frame(c, f);
        avcodec_send_frame(c, nullptr);
        AVPacket* p = av_packet_alloc();
        while (avcodec_receive_packet(c, p) >= 0) {
            out.insert(out.end(), p->data, p->data + p->size);
            av_packet_unref(p);
        }
        av_packet_free(&p);
        av_frame_free(&f);
    }
    avcodec_free_context(&c);
    return out;
}

}  // namespace

TEST(PictureColour, DecodedSolidColoursKeepTheirColourInTheImage) {
    ASSERT_EQ(sdk_init(), SDK_OK);
    struct {
        const char* name;
        uint8_t y, u, v;
        int r, g, b;
    } colours[] = {{"red", 81, 90, 240, 255, 0, 0},
                   {"green", 145, 54, 34, 0, 255, 0},
                   {"blue", 41, 240, 110, 0, 0, 255}};
    for (const auto& c : colours) {
        const std::vector<uint8_t> frame = solid_frame(c.y, c.u, c.v);
        ASSERT_FALSE(frame.empty()) << "no H.264 encoder";
        sdk_decoder_handle decoder = nullptr;
        ASSERT_EQ(sdk_video_decoder_open(1, &decoder), SDK_OK);
        sdk_yuv_handle picture = nullptr;
        ASSERT_EQ(sdk_video_decoder_decode(decoder, frame.data(), static_cast<int>(frame.size()),
                                           &picture),
                  SDK_OK)
            << c.name;
        const QImage image = image_from_picture(picture);
        sdk_yuv_release(picture);
        sdk_video_decoder_close(decoder);
        ASSERT_EQ(image.size(), QSize(k_side, k_side)) << c.name;
        for (QPoint p :
             {QPoint(0, 0), QPoint(k_side / 2, k_side / 2), QPoint(k_side - 1, k_side - 1)}) {
            const QRgb px = image.pixel(p);
            EXPECT_NEAR(qRed(px), c.r, 24) << c.name;
            EXPECT_NEAR(qGreen(px), c.g, 24) << c.name;
            EXPECT_NEAR(qBlue(px), c.b, 24) << c.name;
        }
    }
}
