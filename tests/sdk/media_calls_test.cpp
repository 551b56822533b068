// The picture and audio codec calls: argument checks, decoding a real H.264
// clip to planes and bitmaps, the bitmap headers per format, and the audio
// codec's frame head.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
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

// The bitmap holds the picture as yuv2rgb converts it into a cleared buffer:
// converted pixels, then zeros where the conversion writes nothing (an odd
// last column and row, the row padding), whatever the block held before.
// Small pictures, so that the sanitizer's fill of new blocks would show
// through a byte left unwritten.
TEST_F(MediaCallsTest, BitmapPixelsAreTheConvertedPictureWithZeroMargins) {
    struct case_t {
        int w, h;
    };
    const case_t sizes[] = {{6, 4}, {5, 3}, {7, 2}, {1, 1}, {2, 5}, {33, 9}};
    std::mt19937 rng(3);
    for (const EBitmapFormat format : {k_bitmap_bgr0_1, k_bitmap_rgb565}) {
        const int bpp = format == k_bitmap_rgb565 ? 2 : 4;
        const uint32_t header_size = format == k_bitmap_rgb565 ? 52 : 40;
        for (const case_t& c : sizes) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " format " +
                         std::to_string(format));
            yuv_r p;
            p.x_new_instance();
            ASSERT_TRUE(p.alloc_pic(c.w, c.h, c.w + 3, c.w / 2 + 2));
            auto* y = static_cast<uint8_t*>(p.ydata());
            const size_t plane_bytes = static_cast<size_t>(c.w + 3) * c.h +
                                       2 * ((static_cast<size_t>(c.w / 2 + 2) * c.h) / 2);
            for (size_t i = 0; i < plane_bytes; ++i) y[i] = static_cast<uint8_t>(rng());
            const int row = (c.w * bpp + 3) / 4 * 4;
            std::vector<uint8_t> expected(static_cast<size_t>(row) * c.h, 0);
            p.yuv2rgb(expected.data(), row, format, false);
            sdk_yuv_handle handle = yuv_handle_new(p);

            sdk_bitmap_handle b = nullptr;
            ASSERT_EQ(sdk_yuv_to_bitmap(handle, format, &b), 0);
            void* data = nullptr;
            unsigned size = 0;
            ASSERT_EQ(sdk_bitmap_get_data(b, &size, &data), 0);
            ASSERT_EQ(size, expected.size());
            const auto* px = static_cast<const uint8_t*>(data);
            EXPECT_EQ(std::vector<uint8_t>(px, px + size), expected);

            // The file image around the pixels: "BM", its size, the offset of
            // the pixels, then the header the call made.
            retained<bitmap_r> held_bitmap = bitmap_handle_hold(b);
            unsigned file_size = 0;
            const auto* file =
                static_cast<const uint8_t*>(held_bitmap.get().file_image_data(&file_size));
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file_size, 14 + header_size + size);
            EXPECT_EQ(file[0], 'B');
            EXPECT_EQ(file[1], 'M');
            uint32_t stored_size = 0, offset = 0, reserved = 1;
            std::memcpy(&stored_size, file + 2, 4);
            std::memcpy(&reserved, file + 6, 4);
            std::memcpy(&offset, file + 10, 4);
            EXPECT_EQ(stored_size, file_size);
            EXPECT_EQ(reserved, 0u);
            EXPECT_EQ(offset, 14 + header_size);
            EXPECT_EQ(file + offset, px);
            void* header = nullptr;
            ASSERT_EQ(sdk_bitmap_get_info_header(b, &header), 0);
            EXPECT_EQ(static_cast<const uint8_t*>(header), file + 14);

            EXPECT_EQ(sdk_bitmap_release(b), 0);
            EXPECT_EQ(sdk_yuv_release(handle), 0);
        }
    }
}

// A picture that names a size but has no planes gives a black bitmap, and
// one whose bitmap would not fit an int of bytes is refused before anything
// is read or written.
TEST_F(MediaCallsTest, PicturesWithoutPlanesOrBeyondABitmapsSize) {
    yuv_r bare;
    bare.x_new_instance();
    bare.refer_data(6, 4, 6, 3, 3, nullptr, nullptr, nullptr);
    sdk_yuv_handle bare_handle = yuv_handle_new(bare);
    sdk_bitmap_handle b = nullptr;
    ASSERT_EQ(sdk_yuv_to_bitmap(bare_handle, k_bitmap_bgr0_1, &b), 0);
    void* data = nullptr;
    unsigned size = 0;
    ASSERT_EQ(sdk_bitmap_get_data(b, &size, &data), 0);
    ASSERT_EQ(size, 6u * 4 * 4);
    const auto* px = static_cast<const uint8_t*>(data);
    EXPECT_EQ(std::vector<uint8_t>(px, px + size), std::vector<uint8_t>(size, 0));
    EXPECT_EQ(sdk_bitmap_release(b), 0);
    EXPECT_EQ(sdk_yuv_release(bare_handle), 0);

    // 40000 x 40000 is 6.4 GB in 32 bits and 3.2 GB in 16: neither fits,
    // and a size wrapped to 32 bits would have had the rows overrun it.
    std::vector<uint8_t> plane(64);
    yuv_r huge;
    huge.x_new_instance();
    huge.refer_data(40000, 40000, 40000, 20000, 20000, plane.data(), plane.data(), plane.data());
    sdk_yuv_handle huge_handle = yuv_handle_new(huge);
    for (const EBitmapFormat format : {k_bitmap_bgr0_1, k_bitmap_rgb565}) {
        b = reinterpret_cast<sdk_bitmap_handle>(1);
        EXPECT_EQ(sdk_yuv_to_bitmap(huge_handle, format, &b), SDK_ERR_PARAM);
        EXPECT_EQ(b, nullptr);
    }
    EXPECT_EQ(sdk_yuv_release(huge_handle), 0);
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
