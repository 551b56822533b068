// The picture and audio codec calls: argument checks, decoding a real H.264
// clip to planes and bitmaps, the bitmap headers per format, and the audio
// codec's frame head.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bitmap/yuv.h"
#include "codec/codec_errors.h"
#include "codec/support/h264_clip.h"
#include "sdk/media_handles.h"
#include "sdk/sdk.h"

namespace {

class MediaCallsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sdk_init(), 0); }
};

// A picture object of w x h with planes of its own, as a picture handle.
sdk_yuv_handle make_picture(int w, int h) {
    yuv_r p;
    p.x_new_instance();
    if (!p || !p.alloc_pic(w, h, w, w / 2)) return nullptr;
    return yuv_handle_new(p);
}

TEST_F(MediaCallsTest, DecoderArgumentsAndClosedHandle) {
    sdk_decoder_handle d = reinterpret_cast<sdk_decoder_handle>(1);
    EXPECT_EQ(sdk_video_decoder_open(3, &d), SDK_ERR_PARAM);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(sdk_video_decoder_open(0, &d), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_video_decoder_open(1, nullptr), SDK_ERR_PARAM);
    ASSERT_EQ(sdk_video_decoder_open(2, &d), 0);
    ASSERT_NE(d, nullptr);

    const char data[8] = {0, 0, 0, 1, 0x09, 0x10, 0, 0};
    sdk_yuv_handle y = nullptr;
    EXPECT_EQ(sdk_video_decoder_decode(d, data, 0, &y), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_video_decoder_decode(d, nullptr, 8, &y), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_video_decoder_decode(d, data, 8, nullptr), SDK_ERR_PARAM);
    // Not a picture yet: every decoder failure reads the same.
    y = reinterpret_cast<sdk_yuv_handle>(1);
    EXPECT_EQ(sdk_video_decoder_decode(d, data, 8, &y), SDK_ERR_DECODE);
    EXPECT_EQ(y, nullptr);

    EXPECT_EQ(sdk_video_decoder_close(d), 0);
    EXPECT_EQ(sdk_video_decoder_close(d), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_video_decoder_decode(d, data, 8, &y), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(y, nullptr);
    EXPECT_EQ(sdk_video_decoder_close(nullptr), SDK_ERR_PARAM);
}

TEST_F(MediaCallsTest, ClipDecodesToPlanesAndBitmaps) {
    media_test::h264_clip clip;
    // The encoder comes with scripts/deps; without it nothing here is proved.
    ASSERT_TRUE(media_test::make_h264_clip(96, 64, 3, &clip)) << "no H.264 encoder (scripts/deps)";
    sdk_decoder_handle d = nullptr;
    ASSERT_EQ(sdk_video_decoder_open(1, &d), 0);
    int pictures = 0;
    for (const auto& packet : clip.packets) {
        sdk_yuv_handle y = nullptr;
        const int rc =
            sdk_video_decoder_decode(d, packet.data(), static_cast<int>(packet.size()), &y);
        if (rc == SDK_ERR_DECODE) continue;  // a decoder may hold a frame back
        ASSERT_EQ(rc, 0);
        ++pictures;
        YUV_PICTURE planes;
        std::memset(&planes, 0xAB, sizeof planes);
        ASSERT_EQ(sdk_yuv_get_planes(y, &planes), 0);
        EXPECT_EQ(+planes.width, 96u);
        EXPECT_EQ(+planes.height, 64u);
        EXPECT_GE(+planes.y_stride, 96u);
        EXPECT_GE(+planes.u_stride, 48u);
        EXPECT_NE(static_cast<const void*>(planes.y), nullptr);
        EXPECT_NE(static_cast<const void*>(planes.v), nullptr);

        sdk_bitmap_handle b = nullptr;
        ASSERT_EQ(sdk_yuv_to_bitmap(y, k_bitmap_bgr0_1, &b), 0);
        void* header = nullptr;
        void* pixels = nullptr;
        unsigned size = 0;
        ASSERT_EQ(sdk_bitmap_get_info_header(b, &header), 0);
        ASSERT_EQ(sdk_bitmap_get_data(b, &size, &pixels), 0);
        QV_BITMAPINFOHEADER_EX hd;
        std::memcpy(&hd, header, sizeof hd);
        EXPECT_EQ(+hd.biWidth, 96);
        EXPECT_EQ(+hd.biHeight, -64);
        EXPECT_EQ(+hd.biBitCount, 32);
        EXPECT_EQ(size, 96u * 4 * 64);
        ASSERT_NE(pixels, nullptr);
        // The pattern is not one flat colour.
        const auto* px = static_cast<const uint8_t*>(pixels);
        EXPECT_NE(std::memcmp(px, px + 4 * 40, 4), 0);
        EXPECT_EQ(sdk_bitmap_release(b), 0);
        EXPECT_EQ(sdk_yuv_release(y), 0);
    }
    EXPECT_GE(pictures, 1);
    EXPECT_EQ(sdk_video_decoder_close(d), 0);
}

TEST_F(MediaCallsTest, BitmapHeaderPerFormat) {
    struct case_t {
        int format;
        int rc;
        int bits;
        uint32_t compression;
        uint32_t size;
        uint32_t red_mask;
    };
    const case_t cases[] = {
        {4, 0, 16, 3, 10000, 0xF800}, {1, 0, 32, 0, 20000, 0}, {2, 0, 32, 0, 20000, 0},
        {3, 0, 32, 0, 20000, 0},      {5, SDK_ERR_PARAM},      {0, SDK_ERR_PARAM},
    };
    sdk_yuv_handle y = make_picture(100, 50);
    ASSERT_NE(y, nullptr);
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.format);
        sdk_bitmap_handle b = reinterpret_cast<sdk_bitmap_handle>(1);
        ASSERT_EQ(sdk_yuv_to_bitmap(y, static_cast<EBitmapFormat>(c.format), &b), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(b, nullptr);
            continue;
        }
        void* header = nullptr;
        ASSERT_EQ(sdk_bitmap_get_info_header(b, &header), 0);
        QV_BITMAPINFOHEADER_EX hd;
        std::memcpy(&hd, header, sizeof hd);
        EXPECT_EQ(+hd.biSize, 40u);
        EXPECT_EQ(+hd.biWidth, 100);
        EXPECT_EQ(+hd.biHeight, -50);
        EXPECT_EQ(+hd.biPlanes, 1);
        EXPECT_EQ(+hd.biBitCount, c.bits);
        EXPECT_EQ(+hd.biCompression, c.compression);
        EXPECT_EQ(+hd.biSizeImage, c.size);
        // A 32-bit bitmap's image keeps the 40-byte header only.
        if (c.bits == 16) {
            EXPECT_EQ(+hd.red_mask, c.red_mask);
            EXPECT_EQ(+hd.green_mask, 0x07E0u);
            EXPECT_EQ(+hd.blue_mask, 0x001Fu);
        }
        unsigned size = 0;
        void* pixels = nullptr;
        ASSERT_EQ(sdk_bitmap_get_data(b, &size, &pixels), 0);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(sdk_bitmap_release(b), 0);
    }
    EXPECT_EQ(sdk_yuv_release(y), 0);

    sdk_yuv_handle empty = make_picture(0, 0);
    if (empty) {
        sdk_bitmap_handle b = nullptr;
        EXPECT_EQ(sdk_yuv_to_bitmap(empty, k_bitmap_bgr0_1, &b), SDK_ERR_PARAM);
        sdk_yuv_release(empty);
    }
    EXPECT_EQ(sdk_yuv_get_planes(nullptr, nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_yuv_release(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_bitmap_release(nullptr), SDK_ERR_PARAM);
}

TEST_F(MediaCallsTest, AudioCodecTypesAndFrameHead) {
    sdk_audio_codec_handle c = reinterpret_cast<sdk_audio_codec_handle>(1);
    EXPECT_EQ(sdk_audio_codec_open(7, &c), SDK_ERR_PARAM);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(sdk_audio_codec_open(-1, &c), SDK_ERR_PARAM);

    char out[640];
    char frame[16 + 160] = {};
    int out_length = sizeof out;
    ASSERT_EQ(sdk_audio_codec_open(1, &c), 0);
    EXPECT_EQ(sdk_audio_codec_decode(c, out, &out_length, frame, sizeof frame, 8000),
              static_cast<int>(k_audio_decode_unsupported));
    EXPECT_EQ(sdk_audio_codec_close(c), 0);

    ASSERT_EQ(sdk_audio_codec_open(5, &c), 0);  // G.711 A-law
    // Shorter than the head: nothing reaches the codec.
    for (int n : {1, 8, 15}) {
        out_length = sizeof out;
        EXPECT_EQ(sdk_audio_codec_decode(c, out, &out_length, frame, n, 8000), SDK_ERR_PARAM) << n;
    }
    // Only the head: the codec refuses an empty frame, with its own code.
    out_length = sizeof out;
    EXPECT_EQ(sdk_audio_codec_decode(c, out, &out_length, frame, 16, 8000),
              static_cast<int>(k_audio_bad_argument));
    out_length = sizeof out;
    EXPECT_EQ(sdk_audio_codec_decode(c, out, &out_length, frame, sizeof frame, 8000), 0);
    EXPECT_EQ(out_length, 320);  // 160 A-law bytes, 16-bit samples

    short pcm[160] = {};
    out_length = sizeof out;
    EXPECT_EQ(sdk_audio_codec_encode(c, out, &out_length, reinterpret_cast<const char*>(pcm),
                                     sizeof pcm, 8000),
              0);
    EXPECT_EQ(out_length, 160);
    EXPECT_EQ(sdk_audio_codec_decode(nullptr, out, &out_length, frame, 20, 8000), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_audio_codec_close(c), 0);
    EXPECT_EQ(sdk_audio_codec_close(nullptr), SDK_ERR_PARAM);
}

}  // namespace
