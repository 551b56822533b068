/*
 * Tests for bitmap_r, which decode_from turns from a BMP info header and pixel bytes into a whole
 * in-memory BMP file image that the accessors then read back. Each test gets a fresh instance from
 * SetUp and releases it in TearDown. Several tests call decode_from on the same instance many
 * times, so each call must replace what the one before it left. The checks cover the file header
 * bytes, the 16-bit masks, scanline addressing for bottom-up and top-down rows, the empty state
 * after unusable input, and clone's deep copy.
 */
#include "bitmap/bitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "bitmap/rgb_bitmap.h"

namespace {

// Builds a 40-byte info header (the standard BITMAPINFOHEADER size) with one plane. 16-bit images
// get compression 3 (bit fields) and every other depth gets 0. The RGB565 masks are filled in at
// every depth, but only the 16-bit case checks them in the file image.
QV_BITMAPINFOHEADER_EX header(int width, int height, int bits, uint32_t image_size) {
    QV_BITMAPINFOHEADER_EX h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bits);
    h.biCompression = bits == 16 ? 3 : 0;
    h.biSizeImage = image_size;
    h.red_mask = k_rgb565_red_mask;
    h.green_mask = k_rgb565_green_mask;
    h.blue_mask = k_rgb565_blue_mask;
    return h;
}

// Copies through memcpy, so offsets such as file + 2 that are not 4-aligned can be read without a
// misaligned access.
uint32_t u32_at(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One bitmap instance per test, created before the test and released after it.
class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override { bmp_.x_new_instance(); }
    void TearDown() override { bmp_.release(); }
    bitmap_r bmp_;
};

TEST_F(BitmapTest, DecodeFromBuildsTheFileImage) {
    struct shape {
        int bits;
        EBitmapFormat format;
        uint32_t offset;
        int row_bytes;
    };
    // At width 4, 32-bit rows take 16 bytes and the pixels start after the 14-byte file header and
    // the 40-byte info header, at 54. 16-bit rows take 8 bytes, and the pixels start at 66, after
    // 12 more bytes that hold three 32-bit masks.
    for (const shape s : {shape{32, k_bitmap_bgr0_1, 54, 16}, shape{16, k_bitmap_rgb565, 66, 8}}) {
        std::vector<uint8_t> pixels(static_cast<size_t>(s.row_bytes) * 3);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
        // A height of -3 means rows stored top-down. The bitmap reports a height of 3 and
        // is_updown_bitmap true, but the stored header keeps -3.
        QV_BITMAPINFOHEADER_EX h = header(4, -3, s.bits, static_cast<uint32_t>(pixels.size()));
        bmp_.decode_from(&h, pixels.data(), static_cast<int>(pixels.size()));
        ASSERT_TRUE(bmp_.valid());
        EXPECT_EQ(bmp_.format(), s.format);
        EXPECT_EQ(bmp_.width(), 4);
        EXPECT_EQ(bmp_.height(), 3);
        EXPECT_TRUE(bmp_.is_updown_bitmap());
        EXPECT_EQ(bmp_.scanline_width(), s.row_bytes);
        unsigned size = 0;
        const uint8_t* file = static_cast<const uint8_t*>(bmp_.file_image_data(&size));
        // For example, the 32-bit shape gives 54 + 3 * 16 = 102 bytes.
        EXPECT_EQ(size, s.offset + pixels.size());
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        // Bytes 2 to 5 hold the whole file size, bytes 6 to 9 a zero reserved word, and bytes 10
        // to 13 the offset of the pixels.
        EXPECT_EQ(u32_at(file + 2), size);
        EXPECT_EQ(u32_at(file + 6), 0u);
        EXPECT_EQ(u32_at(file + 10), s.offset);
        EXPECT_EQ(0, std::memcmp(file + 14, &h, s.offset - 14));
        if (s.bits == 16) {
            EXPECT_EQ(u32_at(file + 54), 0xF800u);
            EXPECT_EQ(u32_at(file + 58), 0x07E0u);
            EXPECT_EQ(u32_at(file + 62), 0x001Fu);
        }
        unsigned pixel_size = 0;
        EXPECT_EQ(bmp_.image_data(&pixel_size), file + s.offset);
        EXPECT_EQ(pixel_size, pixels.size());
        EXPECT_EQ(0, std::memcmp(file + s.offset, pixels.data(), pixels.size()));
        const int32_t stored_height = bmp_.info_header()->biHeight;  // packed field: copy it
        EXPECT_EQ(stored_height, -3);
    }
}

// With height 5 the rows are stored bottom-up, so row 0 is the last stored row at base + 4 * 16 =
// 64. With -5, row 0 is at base.
TEST_F(BitmapTest, ScanlinesCountFromTheTopWhicheverWayRowsAreStored) {
    std::vector<uint8_t> pixels(4 * 4 * 5);
    for (int height : {5, -5}) {
        QV_BITMAPINFOHEADER_EX h = header(4, height, 32, static_cast<uint32_t>(pixels.size()));
        bmp_.decode_from(&h, pixels.data(), static_cast<int>(pixels.size()));
        const uint8_t* base = static_cast<const uint8_t*>(bmp_.image_data(nullptr));
        for (int row = 0; row < 5; ++row) {
            // For example, height 5 and row 1 give stored row 3, at byte offset 48.
            const int stored = height > 0 ? 4 - row : row;
            EXPECT_EQ(bmp_.scanline_data(row), base + stored * 16) << height << " row " << row;
        }
        // Rows outside 0 to 4 give nullptr for either storage order.
        EXPECT_EQ(bmp_.scanline_data(-1), nullptr);
        EXPECT_EQ(bmp_.scanline_data(5), nullptr);
    }
}

TEST_F(BitmapTest, UnusableInputLeavesTheBitmapEmpty) {
    std::vector<uint8_t> pixels(64);
    // A valid image comes first, so each failure below is seen to empty a bitmap that held
    // something.
    QV_BITMAPINFOHEADER_EX h = header(4, 4, 32, 64);
    bmp_.decode_from(&h, pixels.data(), 64);
    ASSERT_TRUE(bmp_.valid());

    // The test expects a 24-bit header to be refused, just as an image size of 65 bytes over 64
    // bytes of pixels is.
    QV_BITMAPINFOHEADER_EX bits24 = header(4, 4, 24, 48);
    QV_BITMAPINFOHEADER_EX too_big = header(4, 4, 32, 65);  // rows would run past the pixels
    struct attempt {
        QV_BITMAPINFOHEADER_EX* header;
        uint8_t* pixels;
        int size;
    };
    for (const attempt a :
         {attempt{&bits24, pixels.data(), 48}, attempt{&too_big, pixels.data(), 64},
          attempt{nullptr, pixels.data(), 64}, attempt{&h, nullptr, 64},
          attempt{&h, pixels.data(), -1}}) {
        // Each attempt starts again from a valid decode, so the checks below show that the failing
        // call itself clears the state.
        bmp_.decode_from(&h, pixels.data(), 64);
        bmp_.decode_from(a.header, a.pixels, a.size);
        EXPECT_FALSE(bmp_.valid());
        EXPECT_EQ(bmp_.width(), -1);
        EXPECT_EQ(bmp_.height(), -1);
        EXPECT_EQ(bmp_.scanline_width(), -1);
        EXPECT_EQ(bmp_.format(), k_bitmap_none);
        EXPECT_EQ(bmp_.info_header(), nullptr);
        EXPECT_EQ(bmp_.scanline_data(0), nullptr);
        // Making the image to fill in place refuses the same.
        if (!a.pixels) continue;
        // Reached only when the attempt has pixels. With a null pixel pointer the other fields are
        // h and 64, which make_image takes without any pixel pointer and would accept.
        bmp_.decode_from(&h, pixels.data(), 64);
        // make_image gets the same header and size as the failed decode and must refuse them the
        // same way, leaving the bitmap invalid.
        EXPECT_EQ(bitmap_t::from(bmp_)->make_image(a.header, a.size), nullptr);
        EXPECT_FALSE(bmp_.valid());
    }
    // An image made to fill in place hands out its own pixels.
    unsigned char* in_place = bitmap_t::from(bmp_)->make_image(&h, 64);
    unsigned in_place_size = 0;
    // The buffer that make_image returns is the pixel area that image_data reports, of exactly the
    // 64 bytes asked for.
    EXPECT_EQ(in_place, bmp_.image_data(&in_place_size));
    EXPECT_EQ(in_place_size, 64u);
    EXPECT_EQ(bmp_.width(), 4);
    // Extreme heights stay inside the pixels.
    QV_BITMAPINFOHEADER_EX tall = header(1, INT_MIN, 32, 64);
    bmp_.decode_from(&tall, pixels.data(), 64);
    ASSERT_TRUE(bmp_.valid());
    EXPECT_EQ(bmp_.scanline_width(), 0);
    EXPECT_FALSE(bmp_.init(4, 4, k_bitmap_bgr0_1, false));
}

TEST_F(BitmapTest, CloneCopiesTheWholeImage) {
    std::vector<uint8_t> pixels(8 * 2);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(200 - i);
    QV_BITMAPINFOHEADER_EX h = header(4, 2, 16, 16);
    bmp_.decode_from(&h, pixels.data(), 16);
    bitmap_r copy;
    copy.x_new_instance();
    copy.clone(bmp_);
    unsigned a = 0, b = 0;
    const void* mine = bmp_.file_image_data(&a);
    const void* theirs = copy.file_image_data(&b);
    ASSERT_EQ(a, b);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(0, std::memcmp(mine, theirs, a));
    EXPECT_EQ(copy.format(), k_bitmap_rgb565);
    EXPECT_EQ(copy.scanline_data(0), static_cast<const uint8_t*>(copy.image_data(nullptr)) + 8);
    bmp_.clear();
    EXPECT_FALSE(bmp_.valid());
    EXPECT_TRUE(copy.valid());
    copy.clone(bmp_);  // an empty source empties the copy
    EXPECT_FALSE(copy.valid());
    copy.release();
}

}  // namespace
