/*
 * Tests capture, which writes a YUV picture as a bitmap file. Each test gets a fresh white picture
 * with an odd width of 641, luma filled as 641 x 480 bytes and each chroma plane as 321 x 240. The
 * tests check header fields for two 32-bit formats and one 16-bit format, refusal of bad
 * arguments, and write failures that must leave no file behind.
 */
#include "utility/local_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>

#include "bitmap/yuv.h"
#include "record/support/record_files.h"
#include "utility/utility_errors.h"

namespace {

using namespace record_test;

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        c.x_new_instance();
        picture.x_new_instance();
        ASSERT_TRUE(picture.alloc_pic(641, 480, 641, 321));
        // White: full luma, neutral chroma.
        std::memset(picture.ydata(), 255, 641 * 480);
        std::memset(picture.udata(), 128, 321 * 240);
        std::memset(picture.vdata(), 128, 321 * 240);
    }
    void TearDown() override {
        picture.release();
        c.release();
    }

    temp_dir dir;
    local_capture_r c;
    yuv_r picture;
};

TEST_F(Capture, WritesTopDownBitmapsOfThirtyTwoAndSixteenBits) {
    struct row {
        EBitmapFormat format;
        uint32_t stride, image, file, offset, bits, compression;
    };
    // For 641 x 480 at 32 bits, a row is 2564 bytes and the image 1230720; adding 54 header bytes
    // gives 1230774. At 16 bits, a 1282-byte row pads to 1284, the image is 616320, and three
    // 4-byte masks move the pixels to offset 66. Compression 3 means bit fields.
    const row rows[] = {
        {k_bitmap_bgr0_1, 2564, 1230720, 1230774, 54, 32, 0},
        {k_bitmap_bgr0_3, 2564, 1230720, 1230774, 54, 32, 0},
        {k_bitmap_rgb565, 1284, 616320, 616386, 66, 16, 3},
    };
    for (const row& r : rows) {
        const std::string path = dir.file("snap" + std::to_string(r.format) + ".bmp");
        ASSERT_EQ(c.capture(path.c_str(), &picture, r.format), 0);
        const bytes_t b = read_file(path);
        ASSERT_EQ(b.size(), r.file) << r.format;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(u32_at(b, 2), r.file);
        EXPECT_EQ(u32_at(b, 6), 0u);
        EXPECT_EQ(u32_at(b, 10), r.offset);
        EXPECT_EQ(u32_at(b, 14), 40u);
        EXPECT_EQ(static_cast<int32_t>(u32_at(b, 18)), 641);
        // A negative height marks the rows as stored top-down.
        EXPECT_EQ(static_cast<int32_t>(u32_at(b, 22)), -480);
        EXPECT_EQ(b[26] | b[27] << 8, 1);
        EXPECT_EQ(b[28] | b[29] << 8, static_cast<int>(r.bits));
        EXPECT_EQ(u32_at(b, 30), r.compression);
        EXPECT_EQ(u32_at(b, 34), r.image);
        // Resolution and colour-count fields are all zero.
        for (size_t off : {38u, 42u, 46u, 50u}) EXPECT_EQ(u32_at(b, off), 0u);
        if (r.bits == 16) {
            // The red, green and blue masks follow the 40-byte info header.
            EXPECT_EQ(u32_at(b, 54), 0xF800u);
            EXPECT_EQ(u32_at(b, 58), 0x07E0u);
            EXPECT_EQ(u32_at(b, 62), 0x001Fu);
            // White is 0xFFFF in RGB565, and B, G, R at 255 with a zero fourth byte in the 32-bit
            // formats.
            EXPECT_EQ(b[r.offset], 0xFF);
            EXPECT_EQ(b[r.offset + 1], 0xFF);
        } else {
            EXPECT_EQ(bytes_t(b.begin() + r.offset, b.begin() + r.offset + 4),
                      (bytes_t{0xFF, 0xFF, 0xFF, 0}));
        }
        // The odd last column is not converted and stays 0 in every row.
        const uint32_t bpp = r.bits / 8;
        // Column 640 starts at 640 x bpp within a row; first, middle and last rows are checked.
        for (uint32_t row_i : {0u, 239u, 479u})
            for (uint32_t k = 0; k < bpp; ++k)
                EXPECT_EQ(b[r.offset + row_i * r.stride + 640 * bpp + k], 0) << row_i;
    }
}

TEST_F(Capture, BadArgumentsAnswer0x40b00002AndCreateNoFile) {
    const std::string path = dir.file("bad.bmp");
    for (int format : {0, 5, -1}) {
        EXPECT_EQ(c.capture(path.c_str(), &picture, static_cast<EBitmapFormat>(format)),
                  k_util_err_argument);
    }
    EXPECT_EQ(c.capture(nullptr, &picture, k_bitmap_bgr0_1), k_util_err_argument);
    EXPECT_EQ(c.capture(path.c_str(), nullptr, k_bitmap_bgr0_1), k_util_err_argument);
    // Refused both with no instance and with an instance that has no planes.
    yuv_r empty;
    EXPECT_EQ(c.capture(path.c_str(), &empty, k_bitmap_bgr0_1), k_util_err_argument);
    empty.x_new_instance();  // a picture without planes: nothing to divide by
    EXPECT_EQ(c.capture(path.c_str(), &empty, k_bitmap_bgr0_1), k_util_err_argument);
    empty.release();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Capture, FilesThatCannotBeWrittenAnswer0x40b0000bAndLeaveNothing) {
    EXPECT_EQ(c.capture(dir.file("no/such/folder/x.bmp").c_str(), &picture, k_bitmap_bgr0_1),
              k_util_err_write);

    const std::string path = dir.file("cut.bmp");
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // A 100000-byte size limit makes the 1230774-byte write fail partway. Ignoring SIGXFSZ turns
    // that into a write error instead of ending the process.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int r = c.capture(path.c_str(), &picture, k_bitmap_bgr0_1);
    // The limit and handler are restored before any expectation is checked.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r, k_util_err_write);
    // A partly written file must be removed, not left truncated.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
