/*
 * Tests for yuv_r, a 4:2:0 YUV picture with one chroma sample per 2x2 block of luma. The picture
 * can refer to planes owned by the caller, be a window onto another picture, own an allocated
 * block, or be cloned. Conversion to 32-bit BGR0 and RGB565 is checked against a floating-point
 * formula pixel by pixel. Each test's two pictures come from SetUp and are released in TearDown. A
 * planes value owns the plane memory a picture refers to, so it must outlive every use of that
 * picture.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "bitmap/registrations.h"
#include "bitmap/yuv.h"
#include "bitmap/yuv_table.h"

namespace {

// Expected channel values before any clamping by the caller's packing.
struct rgb {
    int r, g, b;
};

int clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The conversion as its formula states it, pixel by pixel.
rgb reference(int y, int u, int v) {
    // du and dv centre the chroma on 128, and each product is truncated toward zero on its own.
    // For example, y = 128, u = 128, v = 255 gives dv = 127. Red is 128 + 178 = 306, clamped to
    // 255. Green is 128 - 0 - 90 = 38, and blue stays 128.
    const int du = u - 128, dv = v - 128;
    return {clamp255(y + static_cast<int>(1.402 * dv)),
            clamp255(y - static_cast<int>(0.34414 * du) - static_cast<int>(0.71414 * dv)),
            clamp255(y + static_cast<int>(1.772 * du))};
}

// Planes with their own strides (V's differs from U's) and filled padding.
struct planes {
    // ys, us and vs are the bytes per row of each plane. Each chroma plane has h / 2 rows.
    int w, h, ys, us, vs;
    std::vector<uint8_t> y, u, v;
    // Every byte is random, the stride padding included, so no plane holds a fixed pattern that a
    // wrong offset could still match.
    planes(int w_, int h_, int ys_, int us_, int vs_, unsigned seed)
        : w(w_), h(h_), ys(ys_), us(us_), vs(vs_) {
        std::mt19937 rng(seed);
        y.resize(static_cast<size_t>(ys) * h);
        u.resize(static_cast<size_t>(us) * (h / 2));
        v.resize(static_cast<size_t>(vs) * (h / 2));
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p) b = static_cast<uint8_t>(rng());
    }
    // The picture keeps these pointers into the vectors: the window test finds its plane addresses
    // inside them.
    void refer(yuv_r& pic) { pic.refer_data(w, h, ys, us, vs, y.data(), u.data(), v.data()); }
};

class YuvPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        pic_.x_new_instance();
        other_.x_new_instance();
    }
    void TearDown() override {
        pic_.release();
        other_.release();
    }
    yuv_r pic_;
    yuv_r other_;
};

// A 2x2 picture with a single U and V sample, so all four pixels get the same colour. Each point
// is checked in both packings.
TEST_F(YuvPictureTest, ColourPointsInBothPackings) {
    struct point {
        uint8_t y, u, v;
        rgb expected;
        uint16_t rgb565;
    };
    const point points[] = {
        {255, 128, 128, {255, 255, 255}, 0xFFFF},
        {0, 128, 128, {0, 0, 0}, 0x0000},
        {128, 128, 255, {255, 38, 128}, 0xF930},  // red 128 + 178, clamped
        {82, 90, 240, {239, 16, 15}, 0xE881},
    };
    for (const point& p : points) {
        uint8_t y[4] = {p.y, p.y, p.y, p.y}, u = p.u, v = p.v;
        // Luma stride 2, chroma stride 1 and one chroma byte per plane.
        pic_.refer_data(2, 2, 2, 1, 1, y, &u, &v);
        uint8_t bgr0[16];
        pic_.yuv2rgb(bgr0, 8, k_bitmap_bgr0_1, false);
        EXPECT_EQ(bgr0[0], p.expected.b) << int(p.y) << "," << int(p.u) << "," << int(p.v);
        EXPECT_EQ(bgr0[1], p.expected.g);
        EXPECT_EQ(bgr0[2], p.expected.r);
        EXPECT_EQ(bgr0[3], 0);
        uint8_t word[8];
        pic_.yuv2rgb(word, 4, k_bitmap_rgb565, false);
        EXPECT_EQ(word[0] | (word[1] << 8), p.rgb565);
    }
    // Red 255, green 0, blue 0 is the word 0xF800, low byte first. Full-range
    // YUV cannot reach pure red, so the table gives the word and the
    // conversion a neighbour that packs the same.
    const CYUVTable& t = CYUVTable::rgb565();
    // Summing the three channel entries gives the packed word. Indexes outside 0 to 255, such as
    // 300, -40 and -1, are accepted here and give the same word as 255, 0 and 0.
    EXPECT_EQ(t.red()[255] + t.green()[0] + t.blue()[0], 0xF800u);
    EXPECT_EQ(t.red()[300] + t.green()[-40] + t.blue()[-1], 0xF800u);
    uint8_t y[4] = {77, 77, 77, 77}, u = 85, v = 255;
    pic_.refer_data(2, 2, 2, 1, 1, y, &u, &v);
    uint8_t word[8];
    pic_.yuv2rgb(word, 4, k_bitmap_rgb565, false);
    // Worked through the formula: dv = 127 and du = -43 give red 77 + 178 = 255, green 77 + 14 -
    // 90 = 1 and blue 77 - 76 = 1.
    const rgb c = reference(77, 85, 255);
    ASSERT_EQ(c.r, 255);
    // RGB565 keeps only the top six bits of green and the top five of blue. Green below 4 and blue
    // below 8 therefore pack as 0, and the word is 0xF800.
    ASSERT_LT(c.g, 4);
    ASSERT_LT(c.b, 8);
    EXPECT_EQ(word[0], 0x00);
    EXPECT_EQ(word[1], 0xF8);
}

TEST_F(YuvPictureTest, ConversionMatchesTheFormulaWithEveryPlaneOnItsOwnStride) {
    // 34x18 with luma stride 40, U stride 20 and V stride 24, so each plane is addressed with a
    // stride of its own.
    planes p(34, 18, 40, 20, 24, 7);
    p.refer(pic_);
    // 8 and 4 bytes of padding per output row, filled with 0xAA so that stray writes show.
    const int stride32 = 34 * 4 + 8, stride16 = 34 * 2 + 4;
    std::vector<uint8_t> out32(static_cast<size_t>(stride32) * 18, 0xAA);
    std::vector<uint8_t> out16(static_cast<size_t>(stride16) * 18, 0xAA);
    pic_.yuv2rgb(out32.data(), stride32, k_bitmap_bgr0_1, true);
    pic_.yuv2rgb(out16.data(), stride16, k_bitmap_rgb565, false);
    for (int row = 0; row < 18; ++row)
        for (int col = 0; col < 34; ++col) {
            const rgb e = reference(p.y[row * p.ys + col], p.u[(row / 2) * p.us + col / 2],
                                    p.v[(row / 2) * p.vs + col / 2]);
            const uint8_t* px = &out32[row * stride32 + col * 4];
            ASSERT_EQ(px[0], e.b) << row << "," << col;
            ASSERT_EQ(px[1], e.g) << row << "," << col;
            ASSERT_EQ(px[2], e.r) << row << "," << col;
            ASSERT_EQ(px[3], 0);
            const uint8_t* w = &out16[row * stride16 + col * 2];
            // Standard RGB565: the top five bits of red at bits 11 to 15, the top six of green at
            // 5 to 10, and the top five of blue at 0 to 4.
            const int expected = ((e.r & 0xF8) << 8) | ((e.g & 0xFC) << 3) | (e.b >> 3);
            ASSERT_EQ(w[0] | (w[1] << 8), expected) << row << "," << col;
        }
    // Stride padding of the output stays untouched.
    for (int row = 0; row < 18; ++row) EXPECT_EQ(out32[row * stride32 + 34 * 4], 0xAA);
}

TEST_F(YuvPictureTest, FormatsTwoAndThreeEqualOneAndOthersWriteNothing) {
    // 16x8 with tight strides. The 32-bit output rows are 64 bytes.
    planes p(16, 8, 16, 8, 8, 3);
    p.refer(pic_);
    std::vector<uint8_t> one(16 * 4 * 8), other(16 * 4 * 8);
    pic_.yuv2rgb(one.data(), 64, k_bitmap_bgr0_1, false);
    // Each buffer is filled with 0x11 first, so a format that writes only part of it would not
    // match.
    for (EBitmapFormat f : {k_bitmap_bgr0_2, k_bitmap_bgr0_3}) {
        std::fill(other.begin(), other.end(), 0x11);
        pic_.yuv2rgb(other.data(), 64, f, false);
        EXPECT_EQ(one, other) << f;
    }
    // k_bitmap_none and the value 5 are expected to leave every byte at 0x11.
    for (EBitmapFormat f : {k_bitmap_none, static_cast<EBitmapFormat>(5)}) {
        std::fill(other.begin(), other.end(), 0x11);
        pic_.yuv2rgb(other.data(), 64, f, false);
        EXPECT_EQ(other, std::vector<uint8_t>(other.size(), 0x11)) << f;
    }
    // A picture without planes writes nothing either.
    std::fill(other.begin(), other.end(), 0x11);
    // other_ only had x_new_instance, so it has no planes.
    other_.yuv2rgb(other.data(), 64, k_bitmap_bgr0_1, false);
    EXPECT_EQ(other, std::vector<uint8_t>(other.size(), 0x11));
}

TEST_F(YuvPictureTest, OddLastRowAndColumnAreNotWritten) {
    // 3x3 with one chroma sample: conversion covers whole 2x2 blocks only.
    planes p(3, 3, 3, 1, 1, 5);
    p.refer(pic_);
    std::vector<uint8_t> out(3 * 3 * 4, 0xAA);
    pic_.yuv2rgb(out.data(), 12, k_bitmap_bgr0_1, false);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // Only the top-left 2x2 pixels get their fourth byte written as 0. The odd last row
            // and column keep 0xAA.
            const bool written = row < 2 && col < 2;
            EXPECT_EQ(out[row * 12 + col * 4 + 3], written ? 0 : 0xAA) << row << "," << col;
        }
}

TEST_F(YuvPictureTest, SubImageWindowsAreClampedAndAligned) {
    // A 640x480 parent whose three strides all differ, with other_ referring to it.
    planes p(640, 480, 672, 336, 352, 1);
    p.refer(other_);
    struct window {
        int x, y, w, h;
        int ex, ey, ew, eh;
    };
    // Each case gives a requested window and the clamped one. For example, x = 101 is lowered to
    // 100 and the width to 640 - 100 = 540. An origin of (640, 480) becomes (638, 479) with size
    // 2x1. INT_MAX sizes clamp to the rest of the picture.
    const window cases[] = {
        {101, 10, 700, 100, 100, 10, 540, 100},  // odd x, too wide
        {0, 0, 640, 480, 0, 0, 640, 480},
        {-5, -7, 33, 20, 0, 0, 32, 20},      // negative origin, odd width
        {640, 480, 10, 10, 638, 479, 2, 1},  // origin past the end
        {10, 10, -4, -4, 10, 10, 0, 0},      // negative size
        {2, 3, INT_MAX, INT_MAX, 2, 3, 638, 477},
    };
    for (const window& c : cases) {
        // The window refers to the parent's planes, so its data pointers land inside the planes
        // vectors.
        pic_.refer_sub_image(other_, c.x, c.y, c.w, c.h);
        EXPECT_EQ(pic_.width(), c.ew) << c.x << "," << c.y;
        EXPECT_EQ(pic_.height(), c.eh) << c.x << "," << c.y;
        // A window keeps its parent's strides whatever its size.
        EXPECT_EQ(pic_.ystripe(), 672);
        EXPECT_EQ(pic_.ustripe(), 336);
        EXPECT_EQ(pic_.vstripe(), 352);
        EXPECT_EQ(pic_.ydata(), p.y.data() + c.ey * 672 + c.ex);
        EXPECT_EQ(pic_.udata(), p.u.data() + (c.ey / 2) * 336 + c.ex / 2);
        EXPECT_EQ(pic_.vdata(), p.v.data() + (c.ey / 2) * 352 + c.ex / 2);
    }
    // A window of an empty picture is empty.
    yuv_r empty;
    empty.x_new_instance();
    pic_.refer_sub_image(empty, 5, 5, 10, 10);
    EXPECT_EQ(pic_.width(), 0);
    EXPECT_EQ(pic_.ydata(), nullptr);
    empty.release();
}

TEST_F(YuvPictureTest, AllocatedPlanesFollowOneAnotherInOneBlock) {
    // Width 64 and height 33, with luma stride 80 and a chroma stride of 40 for both U and V.
    ASSERT_TRUE(pic_.alloc_pic(64, 33, 80, 40));
    EXPECT_EQ(pic_.width(), 64);
    EXPECT_EQ(pic_.height(), 33);
    EXPECT_EQ(pic_.ustripe(), 40);
    EXPECT_EQ(pic_.vstripe(), 40);
    uint8_t* y = static_cast<uint8_t*>(pic_.ydata());
    // U follows the Y plane of 80 * 33 = 2640 bytes, and V follows U's (40 * 33) / 2 = 660 bytes.
    EXPECT_EQ(static_cast<uint8_t*>(pic_.udata()), y + 80 * 33);
    EXPECT_EQ(static_cast<uint8_t*>(pic_.vdata()), y + 80 * 33 + (40 * 33) / 2);
    // The whole block is writable (ASan checks) and zeroed.
    for (int i = 0; i < 80 * 33 + 2 * ((40 * 33) / 2); ++i) ASSERT_EQ(y[i]++, 0);
    // A second allocation and a clone replace the owned block (the leak
    // checker sees a lost one).
    ASSERT_TRUE(pic_.alloc_pic(32, 32, 32, 16));
    // other_ refers to caller planes whose three strides differ. pic_ clones them, which replaces
    // the block it owned.
    planes p(20, 10, 24, 12, 16, 9);
    p.refer(other_);
    // After clear, the picture reports width 0 and no data.
    ASSERT_TRUE(pic_.clone(other_));
    pic_.clear();
    EXPECT_EQ(pic_.width(), 0);
    EXPECT_EQ(pic_.ydata(), nullptr);
}

TEST_F(YuvPictureTest, ImpossibleAllocationsAreRefusedAndLeaveThePictureEmpty) {
    struct request {
        int w, h, ys, uvs;
    };
    // Refused: negative width or height, a luma stride below the width (63 < 64), a chroma stride
    // below half the width (31 < 32), and sizes whose block is too large to allocate.
    const request bad[] = {
        {-2, 10, 16, 8},
        {10, -2, 16, 8},
        {64, 10, 63, 32},
        {64, 10, 64, 31},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {65536, 65536, 65536, 32768},
    };
    for (const request& r : bad) {
        // Every request starts from a good allocation, so a refusal is seen to leave the picture
        // empty rather than keeping the old block.
        ASSERT_TRUE(pic_.alloc_pic(16, 16, 16, 8));
        EXPECT_FALSE(pic_.alloc_pic(r.w, r.h, r.ys, r.uvs)) << r.w << "x" << r.h;
        EXPECT_EQ(pic_.width(), 0);
        EXPECT_EQ(pic_.ydata(), nullptr);
    }
}

TEST_F(YuvPictureTest, CloneCopiesTheVisiblePlanesOfAWindow) {
    // A tight parent: the bottom-right window ends where the planes end.
    planes p(64, 32, 64, 32, 32, 11);
    // Tight strides: Y 64 wide, U and V 32 wide, each with no padding.
    p.refer(other_);
    yuv_r window;
    window.x_new_instance();
    // At origin (20, 10), a 100x100 request clamps to 64 - 20 = 44 by 32 - 10 = 22.
    window.refer_sub_image(other_, 20, 10, 100, 100);
    ASSERT_EQ(window.width(), 44);
    ASSERT_EQ(window.height(), 22);
    ASSERT_TRUE(pic_.clone(window));
    EXPECT_EQ(pic_.width(), 44);
    // The clone keeps a luma stride of 64, equal to the parent's, and copies just 44 visible bytes
    // of each row.
    EXPECT_EQ(pic_.ystripe(), 64);
    for (int r = 0; r < 22; ++r)
        ASSERT_EQ(0, std::memcmp(static_cast<uint8_t*>(pic_.ydata()) + r * 64,
                                 p.y.data() + (10 + r) * 64 + 20, 44));
    // Chroma of the window starts at row 10 / 2 = 5 and column 20 / 2 = 10, with 22 samples over
    // 11 rows.
    for (int r = 0; r < 11; ++r) {
        ASSERT_EQ(0, std::memcmp(static_cast<uint8_t*>(pic_.udata()) + r * 32,
                                 p.u.data() + (5 + r) * 32 + 10, 22));
        ASSERT_EQ(0, std::memcmp(static_cast<uint8_t*>(pic_.vdata()) + r * 32,
                                 p.v.data() + (5 + r) * 32 + 10, 22));
    }
    // Cloning itself turns a referring picture into an owning copy.
    ASSERT_TRUE(window.clone(window));
    // The clone of itself now points at its own block, not into p.y.
    EXPECT_NE(window.ydata(), static_cast<void*>(p.y.data() + 10 * 64 + 20));
    EXPECT_EQ(0, std::memcmp(window.ydata(), pic_.ydata(), 44));
    // A window of itself keeps the block it owns.
    window.refer_sub_image(window, 2, 2, 10, 10);
    EXPECT_EQ(window.width(), 10);
    window.refer_image(window);
    EXPECT_EQ(window.width(), 10);
    window.release();
    // Planes that are missing cannot be cloned.
    other_.refer_data(8, 8, 8, 4, 4, nullptr, nullptr, nullptr);
    // other_ was given null plane pointers, so clone refuses and answers false.
    EXPECT_FALSE(pic_.clone(other_));
}

TEST_F(YuvPictureTest, ReferImageSharesPlanesWithoutOwningThem) {
    // other_ owns a zeroed 16x16 block.
    ASSERT_TRUE(other_.alloc_pic(16, 16, 16, 8));
    // pic_ shares other_'s plane pointers and sizes.
    pic_.refer_image(other_);
    EXPECT_EQ(pic_.ydata(), other_.ydata());
    EXPECT_EQ(pic_.width(), 16);
    pic_.clear();  // frees nothing: other_ still owns the block
    // The shared block is still readable after pic_ is cleared, and still zero.
    EXPECT_EQ(static_cast<uint8_t*>(other_.ydata())[0], 0);
}

TEST(PictureRegistration, RepeatedRegistrationKeepsTheTables) {
    // The vtable pointer is taken before registering once more and must be the same afterwards.
    const yuv_vtbl_t* before = yuv_r::vtbl();
    register_picture_classes();
    EXPECT_EQ(yuv_r::vtbl(), before);
}

}  // namespace
