// The row form of the colour conversion against the table form, which sums
// every pixel from the table's packed channel entries: the bytes written,
// and the bytes left alone, must be the same, with every row code the
// machine runs (portable and hand-vectorised).

#include "bitmap/yuv_convert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bitmap/yuv_table.h"

namespace {

// Byte the outputs are filled with first, so that a pixel written by one
// form and not by the other shows.
constexpr uint8_t k_untouched = 0xA5;

struct frame {
    int w, h, ys, us, vs;
    std::vector<uint8_t> y, u, v;

    frame(int w_, int h_, int padding) : w(w_), h(h_) {
        // Every plane has a stride of its own, wider than its samples.
        ys = w + padding;
        us = w / 2 + padding + 3;
        vs = w / 2 + 2 * padding + 1;
        y.resize(static_cast<size_t>(ys) * h);
        u.resize(static_cast<size_t>(us) * (h / 2 + 1));
        v.resize(static_cast<size_t>(vs) * (h / 2 + 1));
    }
    void fill_random(std::mt19937& rng) {
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p) b = static_cast<uint8_t>(rng());
    }
    yuv_picture_record_t record() {
        return {w, h, ys, us, vs, y.data(), u.data(), v.data(), nullptr};
    }
};

// Converts with both forms into outputs of out_stride bytes per row, the
// first pixel at an offset that leaves the words unaligned; compares them.
void expect_same_with(yuv_rows_kind kind, frame& f, const CYUVTable& table, int out_stride,
                      int offset, const std::string& what) {
    const size_t size = static_cast<size_t>(out_stride) * f.h + offset;
    std::vector<uint8_t> rows(size, k_untouched), reference(size, k_untouched);
    const yuv_picture_record_t r = f.record();
    yuv_convert_with(kind, r, rows.data() + offset, out_stride, table);
    yuv_convert_by_table(r, reference.data() + offset, out_stride, table);
    for (size_t i = 0; i < size; ++i) {
        if (rows[i] != reference[i]) {
            ADD_FAILURE() << what << " (row code " << static_cast<int>(kind)
                          << "): first difference at byte " << i << " (row "
                          << (i - offset) / out_stride << "): " << int(rows[i]) << " against "
                          << int(reference[i]);
            return;
        }
    }
}

// Every row code this machine runs, and the one yuv_convert picks.
void expect_same(frame& f, const CYUVTable& table, int out_stride, int offset,
                 const std::string& what) {
    for (yuv_rows_kind kind : {yuv_rows_kind::portable, yuv_rows_kind::avx2})
        if (yuv_rows_available(kind)) expect_same_with(kind, f, table, out_stride, offset, what);
    const size_t size = static_cast<size_t>(out_stride) * f.h + offset;
    std::vector<uint8_t> chosen(size, k_untouched), reference(size, k_untouched);
    const yuv_picture_record_t r = f.record();
    yuv_convert(r, chosen.data() + offset, out_stride, table);
    yuv_convert_by_table(r, reference.data() + offset, out_stride, table);
    EXPECT_EQ(chosen, reference) << what;
}

const CYUVTable* const k_tables[] = {&CYUVTable::rgb32(), &CYUVTable::rgb565(),
                                     &CYUVTable::opaque_rgb32()};

TEST(YuvConvertRows, RandomFramesOfOddAndEvenSizesMatchTheTableForm) {
    // Sizes below, at and across a stretch of the row form, odd widths and
    // heights whose last column and row stay unwritten.
    // Widths of 32 and 33 pixels are one whole AVX2 group, 62 and 66 just
    // below and just above two.
    const int sizes[][2] = {{2, 2},   {3, 3},    {5, 7},    {17, 9},  {31, 2},  {32, 2},
                            {33, 3},  {62, 4},   {64, 4},   {66, 2},  {511, 3}, {512, 2},
                            {513, 5}, {1026, 6}, {1283, 7}, {1920, 8}};
    std::mt19937 rng(27);
    for (const CYUVTable* table : k_tables) {
        for (const auto& s : sizes) {
            for (int round = 0; round < 3; ++round) {
                frame f(s[0], s[1], 1 + round * 5);
                f.fill_random(rng);
                const int bpp = table->bytes_per_pixel();
                const int out_stride = s[0] * bpp + round * 3;  // 0, 3 or 6 bytes of padding
                expect_same(f, *table, out_stride, round % 2 ? 1 : 0,
                            std::to_string(bpp) + " bytes, " + std::to_string(s[0]) + "x" +
                                std::to_string(s[1]) + " round " + std::to_string(round));
            }
        }
    }
}

// Every pair of chroma samples, each under luma at both ends and in between,
// so every clamp at 0 and at 255 of every channel is reached.
TEST(YuvConvertRows, EveryChromaPairAndTheLumaExtremesMatchTheTableForm) {
    frame f(512, 512, 0);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            f.u[static_cast<size_t>(i) * f.us + j] = static_cast<uint8_t>(i);
            f.v[static_cast<size_t>(i) * f.vs + j] = static_cast<uint8_t>(j);
        }
    const uint8_t lumas[][4] = {{0, 255, 1, 254}, {128, 16, 235, 77}};
    for (const auto& l : lumas) {
        for (int row = 0; row < f.h; ++row)
            for (int col = 0; col < f.w; ++col)
                f.y[static_cast<size_t>(row) * f.ys + col] = l[(row % 2) * 2 + col % 2];
        for (const CYUVTable* table : k_tables)
            expect_same(
                f, *table, f.w * table->bytes_per_pixel(), 0,
                std::to_string(table->bytes_per_pixel()) + " bytes, luma " + std::to_string(l[0]));
    }
}

// Opaque pixels are the 32-bit ones with a fourth byte of 0xFF instead of 0,
// whichever code writes them (every row code, the table form, the one
// yuv_convert picks); bytes of pixels that are not written stay as they were.
TEST(YuvConvertRows, OpaquePixelsAreThe32BitOnesWithAFullFourthByte) {
    const int sizes[][2] = {{2, 2}, {33, 3}, {66, 6}, {1283, 5}};
    std::mt19937 rng(11);
    for (const auto& s : sizes) {
        const std::string what = std::to_string(s[0]) + "x" + std::to_string(s[1]);
        frame f(s[0], s[1], 3);
        f.fill_random(rng);
        const yuv_picture_record_t r = f.record();
        const int stride = s[0] * 4 + 4;
        std::vector<uint8_t> expected(static_cast<size_t>(stride) * s[1], k_untouched);
        yuv_convert_by_table(r, expected.data(), stride, CYUVTable::rgb32());
        for (int row = 0; row < s[1] / 2 * 2; ++row)
            for (int col = 0; col < s[0] / 2 * 2; ++col) {
                uint8_t& fourth = expected[static_cast<size_t>(row) * stride + col * 4 + 3];
                ASSERT_EQ(fourth, 0) << what;
                fourth = 0xFF;
            }
        auto opaque = [&](auto convert) {
            std::vector<uint8_t> out(expected.size(), k_untouched);
            convert(out.data());
            return out;
        };
        const CYUVTable& table = CYUVTable::opaque_rgb32();
        for (yuv_rows_kind kind : {yuv_rows_kind::portable, yuv_rows_kind::avx2}) {
            if (!yuv_rows_available(kind)) continue;
            EXPECT_EQ(opaque([&](uint8_t* out) { yuv_convert_with(kind, r, out, stride, table); }),
                      expected)
                << what << ", row code " << static_cast<int>(kind);
        }
        EXPECT_EQ(opaque([&](uint8_t* out) { yuv_convert_by_table(r, out, stride, table); }),
                  expected)
            << what << ", table form";
        EXPECT_EQ(opaque([&](uint8_t* out) { yuv_convert(r, out, stride, table); }), expected)
            << what;
    }
}

// Packings without a row form go the table's way, and a picture without a
// whole block writes nothing in either form.
TEST(YuvConvertRows, OtherPackingsAndEmptyPicturesMatchTheTableForm) {
    std::mt19937 rng(5);
    frame f(37, 11, 2);
    f.fill_random(rng);
    for (EColorModel model : {k_color_rgb555, k_color_rgb888_24}) {
        const CYUVTable table(model);
        expect_same(f, table, f.w * table.bytes_per_pixel() + 1, 1,
                    "model " + std::to_string(model));
    }
    frame thin(1, 9, 0);
    thin.fill_random(rng);
    for (const CYUVTable* table : k_tables) expect_same(thin, *table, 8, 0, "one column");
}

}  // namespace
