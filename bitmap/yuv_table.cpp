/*
 * Builds the conversion tables of one colour model: four chroma coefficient rows indexed by sample
 * value, and three channel rows that turn each sum from -256 to 511 into that channel's clamped
 * value already shifted into the model's pixel layout. The shared tables are function-local
 * statics, each built on its first call, and yuv_table_for_format picks among them by bitmap
 * format.
 */
#include "bitmap/yuv_table.h"

namespace {

// Channel 0 red, 1 green, 2 blue; v already clamped to 0..255.
uint32_t place(EColorModel model, int channel, uint32_t v) {
    switch (model) {
        case k_color_rgb565:
            // For RGB 5:6:5 and v 200: red gives 51200, green 1600, blue 25, summing to the packed
            // pixel 52825.
            return channel == 0 ? (v & 0xF8) << 8 : channel == 1 ? (v & 0xFC) << 3 : v >> 3;
        case k_color_rgb555:
            return channel == 0 ? (v & 0xF8) << 7 : channel == 1 ? (v & 0xF8) << 2 : v >> 3;
        case k_color_rgb888_32:
        case k_color_rgb888_24:
            return channel == 0 ? v << 16 : channel == 1 ? v << 8 : v;
        case k_color_rgb888_32_opaque:
            // The fourth byte rides on red: the three entries of a pixel
            // are summed, so one of them carries it.
            return channel == 0 ? 0xFF000000u | v << 16 : channel == 1 ? v << 8 : v;
        // Unknown models pack every channel to zero.
        default:
            return 0;
    }
}

int bytes_per_pixel_of(EColorModel model) {
    switch (model) {
        case k_color_rgb565:
        case k_color_rgb555:
            return 2;
        case k_color_rgb888_32:
        case k_color_rgb888_32_opaque:
            return 4;
        case k_color_rgb888_24:
            return 3;
        default:
            return 0;
    }
}

}  // namespace

CYUVTable::CYUVTable(EColorModel model) {
    build_coefficients();
    model_ = model;
    bytes_per_pixel_ = bytes_per_pixel_of(model);
    // model_ must be set before this call, since every entry is placed through it.
    build_packing();
}

void CYUVTable::build_coefficients() {
    cb_b_ = coefficients_;
    cb_g_ = coefficients_ + k_samples;
    cr_g_ = coefficients_ + 2 * k_samples;
    cr_r_ = coefficients_ + 3 * k_samples;
    for (int i = 0; i < k_samples; ++i) {
        // d runs from -128 to 127: i 255 gives cr_r_ 1.402 * 127 = 178.054, stored as 178; i 0
        // gives cb_b_ -226.816, stored as -226.
        const double d = i - 128;
        // Conversion to int rounds toward zero, as the colour points expect.
        cb_b_[i] = static_cast<int32_t>(1.772 * d);
        cb_g_[i] = static_cast<int32_t>(0.34414 * d);
        cr_g_[i] = static_cast<int32_t>(0.71414 * d);
        cr_r_[i] = static_cast<int32_t>(1.402 * d);
    }
}

void CYUVTable::build_packing() {
    uint32_t* channels[3] = {packing_, packing_ + k_channel_entries,
                             packing_ + 2 * k_channel_entries};
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < k_channel_entries; ++i) {
            const int v = i - k_channel_offset;
            // Entry i stands for the sum i - 256: i 0 (sum -256) clamps to 0, i 767 (sum 511) to
            // 255.
            const uint32_t clamped = v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v);
            channels[c][i] = place(model_, c, clamped);
        }
    }
    // Pointing 256 entries in makes red_[s] valid for each s from -256 to 511.
    red_ = channels[0] + k_channel_offset;
    green_ = channels[1] + k_channel_offset;
    blue_ = channels[2] + k_channel_offset;
}

const CYUVTable& CYUVTable::rgb32() {
    // Built on first call; the language runs this initialisation once even with concurrent
    // callers.
    static const CYUVTable table(k_color_rgb888_32);
    return table;
}

const CYUVTable& CYUVTable::opaque_rgb32() {
    static const CYUVTable table(k_color_rgb888_32_opaque);
    return table;
}

const CYUVTable& CYUVTable::rgb565() {
    static const CYUVTable table(k_color_rgb565);
    return table;
}

const CYUVTable* yuv_table_for_format(EBitmapFormat format) {
    switch (format) {
        case k_bitmap_bgr0_1:
        case k_bitmap_bgr0_2:
        case k_bitmap_bgr0_3:
            return &CYUVTable::rgb32();
        case k_bitmap_rgb565:
            return &CYUVTable::rgb565();
        default:
            return nullptr;
    }
}
