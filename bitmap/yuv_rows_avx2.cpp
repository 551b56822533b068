#include <immintrin.h>

#include "bitmap/yuv_rows.h"

// The functions carry the instruction set themselves, not the build flags:
// the rest of the library stays runnable everywhere, and these are only
// called once yuv_rows_avx2_available() said yes. No indirect function picks
// them, a plain flag set at first use does: the loader runs an indirect
// function's chooser before relocation, and the sanitizer and coverage
// builds (ThreadSanitizer, the clang fuzz build) crash on it at start.
#define QV_AVX2 __attribute__((target("avx2")))

namespace {

// Chroma terms in 16-bit arithmetic, as the table holds them: the whole part
// of the coefficient times d, plus the high half of 2d times its fraction in
// 1.15 fixed point (floor), plus one for a negative d, which rounds toward
// zero (no product of a d from -128 to 127 is whole).
QV_AVX2 inline __m256i term(__m256i d, __m256i d2, bool whole, int16_t fraction) {
    __m256i t = _mm256_add_epi16(_mm256_mulhi_epi16(d2, _mm256_set1_epi16(fraction)),
                                 _mm256_srli_epi16(d, 15));
    return whole ? _mm256_add_epi16(t, d) : t;
}

constexpr int16_t k_cr_to_red = 13173;    // 1.402: 1 + 13173 / 2^15
constexpr int16_t k_cb_to_green = 11277;  // 0.34414
constexpr int16_t k_cr_to_green = 23401;  // 0.71414
constexpr int16_t k_cb_to_blue = 25297;   // 1.772: 1 + 25297 / 2^15

// One term per pixel for 32 pixels: lo holds pixels 0 to 15, hi 16 to 31.
struct doubled {
    __m256i lo, hi;
};

QV_AVX2 inline doubled doubled_of(__m256i t) {
    // Quarters 0, 2, 1, 3, so that the in-lane unpacks come out in order.
    const __m256i q = _mm256_permute4x64_epi64(t, 0xD8);
    return {_mm256_unpacklo_epi16(q, q), _mm256_unpackhi_epi16(q, q)};
}

struct chroma32 {
    doubled r, g, b;  // g is subtracted
};

QV_AVX2 inline chroma32 chroma_of(const uint8_t* u, const uint8_t* v) {
    const __m256i k128 = _mm256_set1_epi16(128);
    const __m256i du = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))), k128);
    const __m256i dv = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), k128);
    const __m256i du2 = _mm256_add_epi16(du, du);
    const __m256i dv2 = _mm256_add_epi16(dv, dv);
    const __m256i r = term(dv, dv2, true, k_cr_to_red);
    const __m256i g =
        _mm256_add_epi16(term(du, du2, false, k_cb_to_green), term(dv, dv2, false, k_cr_to_green));
    const __m256i b = term(du, du2, true, k_cb_to_blue);
    return {doubled_of(r), doubled_of(g), doubled_of(b)};
}

struct luma32 {
    __m256i lo, hi;  // pixels 0 to 15 and 16 to 31 as 16-bit values
};

QV_AVX2 inline luma32 luma_of(const uint8_t* y) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    return {_mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)),
            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1))};
}

// 32 pixels of B, G, R and the pad byte of every byte of pad. The saturating
// packs clamp each channel to 0-255 as the table's padded channels do; they
// interleave the lanes, which the unpacks and the last cross-lane moves put
// back in order.
QV_AVX2 inline void rgb32_pixels(const uint8_t* y, const chroma32& c, __m256i pad,
                                 unsigned char* out) {
    const luma32 l = luma_of(y);
    const __m256i r =
        _mm256_packus_epi16(_mm256_add_epi16(l.lo, c.r.lo), _mm256_add_epi16(l.hi, c.r.hi));
    const __m256i g =
        _mm256_packus_epi16(_mm256_sub_epi16(l.lo, c.g.lo), _mm256_sub_epi16(l.hi, c.g.hi));
    const __m256i b =
        _mm256_packus_epi16(_mm256_add_epi16(l.lo, c.b.lo), _mm256_add_epi16(l.hi, c.b.hi));
    // Lane 0 of r, g, b: pixels 0-7 then 16-23; lane 1: 8-15 then 24-31.
    const __m256i bg_a = _mm256_unpacklo_epi8(b, g);  // pixels 0-7 | 8-15
    const __m256i bg_b = _mm256_unpackhi_epi8(b, g);  // 16-23 | 24-31
    const __m256i r0_a = _mm256_unpacklo_epi8(r, pad);
    const __m256i r0_b = _mm256_unpackhi_epi8(r, pad);
    const __m256i p0 = _mm256_unpacklo_epi16(bg_a, r0_a);  // 0-3 | 8-11
    const __m256i p1 = _mm256_unpackhi_epi16(bg_a, r0_a);  // 4-7 | 12-15
    const __m256i p2 = _mm256_unpacklo_epi16(bg_b, r0_b);  // 16-19 | 24-27
    const __m256i p3 = _mm256_unpackhi_epi16(bg_b, r0_b);  // 20-23 | 28-31
    auto* dst = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(dst, _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(p0, p1, 0x31));
    _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(p2, p3, 0x20));
    _mm256_storeu_si256(dst + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
}

// 16 pixels of RGB 5:6:5 from 16-bit sums, in order.
QV_AVX2 inline __m256i rgb565_of(__m256i r, __m256i g, __m256i b) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(255);
    r = _mm256_min_epi16(_mm256_max_epi16(r, zero), top);
    g = _mm256_min_epi16(_mm256_max_epi16(g, zero), top);
    b = _mm256_min_epi16(_mm256_max_epi16(b, zero), top);
    const __m256i red = _mm256_slli_epi16(_mm256_and_si256(r, _mm256_set1_epi16(0xF8)), 8);
    const __m256i green = _mm256_slli_epi16(_mm256_and_si256(g, _mm256_set1_epi16(0xFC)), 3);
    const __m256i blue = _mm256_srli_epi16(b, 3);
    return _mm256_or_si256(_mm256_or_si256(red, green), blue);
}

// The pad argument is for the same shape as rgb32_pixels: 16-bit pixels
// have none.
QV_AVX2 inline void rgb565_pixels(const uint8_t* y, const chroma32& c, __m256i,
                                  unsigned char* out) {
    const luma32 l = luma_of(y);
    auto* dst = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(dst,
                        rgb565_of(_mm256_add_epi16(l.lo, c.r.lo), _mm256_sub_epi16(l.lo, c.g.lo),
                                  _mm256_add_epi16(l.lo, c.b.lo)));
    _mm256_storeu_si256(dst + 1,
                        rgb565_of(_mm256_add_epi16(l.hi, c.r.hi), _mm256_sub_epi16(l.hi, c.g.hi),
                                  _mm256_add_epi16(l.hi, c.b.hi)));
}

template <int Bpp, class Pixels>
QV_AVX2 inline int rows(const yuv_block_row& row, int blocks, Pixels pixels, __m256i pad) {
    int j = 0;
    for (; j + k_avx2_row_blocks <= blocks; j += k_avx2_row_blocks) {
        const chroma32 c = chroma_of(row.u + j, row.v + j);
        pixels(row.y0 + 2 * j, c, pad, row.out0 + 2 * j * Bpp);
        pixels(row.y1 + 2 * j, c, pad, row.out1 + 2 * j * Bpp);
    }
    return j;
}

}  // namespace

bool yuv_rows_avx2_available() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

QV_AVX2 int yuv_rows_avx2_rgb32(const yuv_block_row& row, int blocks, uint8_t pad) {
    return rows<4>(row, blocks, rgb32_pixels, _mm256_set1_epi8(static_cast<char>(pad)));
}

QV_AVX2 int yuv_rows_avx2_rgb565(const yuv_block_row& row, int blocks) {
    return rows<2>(row, blocks, rgb565_pixels, _mm256_setzero_si256());
}
