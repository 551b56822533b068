#include "bitmap/yuv_convert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "bitmap/yuv_rows.h"

namespace {

using block_row = yuv_block_row;

template <class Row>
void for_each_block_row(const yuv_picture_record_t& p, unsigned char* out, int out_stride,
                        Row convert_row) {
    const int blocks = p.width / 2;
    for (int i = 0; i < p.height / 2; ++i) {
        block_row row;
        row.y0 = p.y + static_cast<ptrdiff_t>(2 * i) * p.y_stride;
        row.y1 = row.y0 + p.y_stride;
        row.u = p.u + static_cast<ptrdiff_t>(i) * p.u_stride;
        row.v = p.v + static_cast<ptrdiff_t>(i) * p.v_stride;
        row.out0 = out + static_cast<ptrdiff_t>(2 * i) * out_stride;
        row.out1 = row.out0 + out_stride;
        convert_row(row, blocks);
    }
}

// ---- Table form: every pixel sums three packed channel entries.

// Pixels are written with memcpy: out_stride is the caller's and need not
// keep the words aligned.
template <int Bpp>
void store_pair(unsigned char* dst, uint32_t left, uint32_t right) {
    if constexpr (Bpp == 2) {
        const uint32_t word = (left & 0xFFFF) | (right << 16);
        std::memcpy(dst, &word, 4);
    } else if constexpr (Bpp == 4) {
        const uint32_t words[2] = {left, right};
        std::memcpy(dst, words, 8);
    } else {
        const unsigned char bytes[6] = {
            static_cast<unsigned char>(left),       static_cast<unsigned char>(left >> 8),
            static_cast<unsigned char>(left >> 16), static_cast<unsigned char>(right),
            static_cast<unsigned char>(right >> 8), static_cast<unsigned char>(right >> 16)};
        std::memcpy(dst, bytes, 6);
    }
}

template <int Bpp>
void table_row(const block_row& row, int blocks, const CYUVTable& t) {
    const int32_t* cb_b = t.cb_to_blue();
    const int32_t* cb_g = t.cb_to_green();
    const int32_t* cr_g = t.cr_to_green();
    const int32_t* cr_r = t.cr_to_red();
    const uint32_t* red = t.red();
    const uint32_t* green = t.green();
    const uint32_t* blue = t.blue();
    for (int j = 0; j < blocks; ++j) {
        const int u = row.u[j];
        const int v = row.v[j];
        const int b = cb_b[u];
        const int g = cb_g[u] + cr_g[v];
        const int r = cr_r[v];
        auto pixel = [&](int y) { return red[y + r] + green[y - g] + blue[y + b]; };
        store_pair<Bpp>(row.out0 + 2 * j * Bpp, pixel(row.y0[2 * j]), pixel(row.y0[2 * j + 1]));
        store_pair<Bpp>(row.out1 + 2 * j * Bpp, pixel(row.y1[2 * j]), pixel(row.y1[2 * j + 1]));
    }
}

template <int Bpp>
void table_convert(const yuv_picture_record_t& p, unsigned char* out, int out_stride,
                   const CYUVTable& t) {
    for_each_block_row(p, out, out_stride,
                       [&t](const block_row& row, int blocks) { table_row<Bpp>(row, blocks, t); });
}

// ---- Row form for the two packings in use: the chroma terms of a stretch
// of a block row are computed once into 16-bit arrays, one entry per pixel,
// and both luma rows then run as straight loops of adds and min/max clamps;
// every loop is one the compiler turns into vector code. The terms, sums
// and clamps are those the table holds, so the pixels are the same.

// Pixels per stretch: the three term arrays stay in the first-level cache
// and on the stack.
constexpr int k_stretch_blocks = 256;
constexpr int k_stretch_pixels = 2 * k_stretch_blocks;

// Output words at any address: out_stride is the caller's.
using out32_t = uint32_t __attribute__((aligned(1), may_alias));
using out16_t = uint16_t __attribute__((aligned(1), may_alias));

struct chroma_terms {
    int16_t r[k_stretch_pixels];
    int16_t g[k_stretch_pixels];  // subtracted
    int16_t b[k_stretch_pixels];
};

// The table's coefficients in 16-bit arithmetic: the whole part of a
// coefficient times d, plus its fraction in 1.15 fixed point, times d, as the
// high half of a 16-bit product (floor), plus one for a negative d, which
// rounds toward zero as the table does (no product of a d from -128 to 127
// is whole). The tests compare every chroma pair with the table form.
struct coefficient {
    int16_t whole;
    int16_t fraction;  // x 2^15
};
constexpr coefficient k_cr_to_red{1, 13173};    // 1.402
constexpr coefficient k_cb_to_green{0, 11277};  // 0.34414
constexpr coefficient k_cr_to_green{0, 23401};  // 0.71414
constexpr coefficient k_cb_to_blue{1, 25297};   // 1.772

inline int16_t term(int16_t d, coefficient c) {
    const auto high =
        static_cast<int16_t>((int32_t{static_cast<int16_t>(2 * d)} * c.fraction) >> 16);
    return static_cast<int16_t>(c.whole * d + high + (d < 0 ? 1 : 0));
}

// These loops are built for the baseline instruction set only. Where the
// processor has AVX2, the hand-written rows (yuv_rows_avx2.cpp, picked at
// first use by a plain flag) convert every whole group of 32 pixels, and
// these loops only the few pixels left at the end of a row. A second build of
// them picked by the loader (an indirect function) would run its chooser
// before relocation, which the sanitizer and coverage builds instrument and
// crash on at start.
void expand_terms(const uint8_t* __restrict u, const uint8_t* __restrict v, int blocks,
                  chroma_terms& __restrict out) {
    for (int j = 0; j < blocks; ++j) {
        const auto du = static_cast<int16_t>(u[j] - 128);
        const auto dv = static_cast<int16_t>(v[j] - 128);
        const int16_t r = term(dv, k_cr_to_red);
        const auto g = static_cast<int16_t>(term(du, k_cb_to_green) + term(dv, k_cr_to_green));
        const int16_t b = term(du, k_cb_to_blue);
        out.r[2 * j] = r;
        out.r[2 * j + 1] = r;
        out.g[2 * j] = g;
        out.g[2 * j + 1] = g;
        out.b[2 * j] = b;
        out.b[2 * j + 1] = b;
    }
}

inline int16_t clamp_channel(int16_t v) {
    return std::min<int16_t>(std::max<int16_t>(v, 0), 255);
}

// pad: the fourth byte of every pixel, in place (0, or 0xFF000000 for
// opaque pixels).
void pixels_rgb32(const uint8_t* y, const chroma_terms& c, unsigned char* out, int n,
                  uint32_t pad) {
    out32_t* dst = reinterpret_cast<out32_t*>(out);
    for (int x = 0; x < n; ++x) {
        const int16_t luma = y[x];
        const uint32_t r =
            static_cast<uint16_t>(clamp_channel(static_cast<int16_t>(luma + c.r[x])));
        const uint32_t g =
            static_cast<uint16_t>(clamp_channel(static_cast<int16_t>(luma - c.g[x])));
        const uint32_t b =
            static_cast<uint16_t>(clamp_channel(static_cast<int16_t>(luma + c.b[x])));
        dst[x] = pad | (r << 16) | (g << 8) | b;
    }
}

void pixels_rgb565(const uint8_t* y, const chroma_terms& c, unsigned char* out, int n) {
    out16_t* dst = reinterpret_cast<out16_t*>(out);
    for (int x = 0; x < n; ++x) {
        const int16_t luma = y[x];
        const uint16_t r =
            static_cast<uint16_t>(clamp_channel(static_cast<int16_t>(luma + c.r[x])));
        const uint16_t g =
            static_cast<uint16_t>(clamp_channel(static_cast<int16_t>(luma - c.g[x])));
        const uint16_t b =
            static_cast<uint16_t>(clamp_channel(static_cast<int16_t>(luma + c.b[x])));
        dst[x] = static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    }
}

// A block row from block `from` on, in stretches; pad is the fourth byte
// of 32-bit pixels, in place.
template <int Bpp>
void portable_row(const block_row& row, int from, int blocks, uint32_t pad) {
    auto pixels = [pad](const uint8_t* y, const chroma_terms& c, unsigned char* out, int n) {
        if constexpr (Bpp == 4)
            pixels_rgb32(y, c, out, n, pad);
        else
            pixels_rgb565(y, c, out, n);
    };
    chroma_terms terms;
    for (int j = from; j < blocks; j += k_stretch_blocks) {
        const int n = std::min(k_stretch_blocks, blocks - j);
        expand_terms(row.u + j, row.v + j, n, terms);
        pixels(row.y0 + 2 * j, terms, row.out0 + 2 * j * Bpp, 2 * n);
        pixels(row.y1 + 2 * j, terms, row.out1 + 2 * j * Bpp, 2 * n);
    }
}

// The hand-vectorised rows take the whole groups of a block row, the
// portable rows what is left at its end.
template <int Bpp>
void row_convert(const yuv_picture_record_t& p, unsigned char* out, int out_stride,
                 yuv_rows_kind kind, uint32_t pad = 0) {
    if (kind == yuv_rows_kind::avx2) {
        for_each_block_row(p, out, out_stride, [pad](const block_row& row, int blocks) {
            int done = 0;
            if constexpr (Bpp == 4)
                done = yuv_rows_avx2_rgb32(row, blocks, static_cast<uint8_t>(pad >> 24));
            else
                done = yuv_rows_avx2_rgb565(row, blocks);
            portable_row<Bpp>(row, done, blocks, pad);
        });
        return;
    }
    for_each_block_row(p, out, out_stride, [pad](const block_row& row, int blocks) {
        portable_row<Bpp>(row, 0, blocks, pad);
    });
}

// The fourth byte of an opaque 32-bit pixel, in place.
constexpr uint32_t k_opaque_pad = 0xFF000000u;

yuv_rows_kind best_rows() {
    return yuv_rows_avx2_available() ? yuv_rows_kind::avx2 : yuv_rows_kind::portable;
}

}  // namespace

void yuv_convert_by_table(const yuv_picture_record_t& p, unsigned char* out, int out_stride,
                          const CYUVTable& table) {
    if (!out || !p.y || !p.u || !p.v || p.width < 2 || p.height < 2) return;
    switch (table.bytes_per_pixel()) {
        case 2:
            table_convert<2>(p, out, out_stride, table);
            break;
        case 3:
            table_convert<3>(p, out, out_stride, table);
            break;
        case 4:
            table_convert<4>(p, out, out_stride, table);
            break;
        default:
            break;
    }
}

bool yuv_rows_available(yuv_rows_kind kind) {
    return kind == yuv_rows_kind::portable || yuv_rows_avx2_available();
}

void yuv_convert(const yuv_picture_record_t& p, unsigned char* out, int out_stride,
                 const CYUVTable& table) {
    yuv_convert_with(best_rows(), p, out, out_stride, table);
}

void yuv_convert_with(yuv_rows_kind kind, const yuv_picture_record_t& p, unsigned char* out,
                      int out_stride, const CYUVTable& table) {
    if (!out || !p.y || !p.u || !p.v || p.width < 2 || p.height < 2) return;
    if (!yuv_rows_available(kind)) kind = yuv_rows_kind::portable;
    switch (table.model()) {
        case k_color_rgb888_32:
            row_convert<4>(p, out, out_stride, kind);
            break;
        case k_color_rgb888_32_opaque:
            row_convert<4>(p, out, out_stride, kind, k_opaque_pad);
            break;
        case k_color_rgb565:
            row_convert<2>(p, out, out_stride, kind);
            break;
        default:
            yuv_convert_by_table(p, out, out_stride, table);
            break;
    }
}
