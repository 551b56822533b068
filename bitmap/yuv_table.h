#pragma once
// Lookup tables of the YUV to RGB conversion: chroma contributions per sample
// value and, per channel, the packed channel value for every sum from -256 to
// 511, so that the conversion clamps by indexing instead of comparing.

#include <cstdint>

#include "bitmap/picture_types.h"

class CYUVTable {
public:
    explicit CYUVTable(EColorModel model);
    CYUVTable(const CYUVTable&) = delete;
    CYUVTable& operator=(const CYUVTable&) = delete;

    EColorModel model() const { return model_; }
    int bytes_per_pixel() const { return bytes_per_pixel_; }

    // Indexed by the 8-bit sample value.
    const int32_t* cb_to_blue() const { return cb_b_; }
    const int32_t* cb_to_green() const { return cb_g_; }
    const int32_t* cr_to_green() const { return cr_g_; }
    const int32_t* cr_to_red() const { return cr_r_; }
    // Indexed from -256 to 511 (pointers at the middle of each channel table).
    const uint32_t* red() const { return red_; }
    const uint32_t* green() const { return green_; }
    const uint32_t* blue() const { return blue_; }

    // The tables of the process: RGB 8:8:8 for the 32-bit formats, RGB
    // 5:6:5 for the 16-bit format, and RGB 8:8:8 with a fourth byte of 0xFF
    // for views that paint opaque 32-bit images (no bitmap format has it).
    static const CYUVTable& rgb32();
    static const CYUVTable& rgb565();
    static const CYUVTable& opaque_rgb32();

private:
    static constexpr int k_samples = 256;
    static constexpr int k_channel_entries = 768;  // -256 .. 511
    static constexpr int k_channel_offset = 256;

    void build_coefficients();
    void build_packing();

    int32_t coefficients_[4 * k_samples] = {};
    uint32_t packing_[3 * k_channel_entries] = {};
    int32_t* cb_b_ = nullptr;
    int32_t* cb_g_ = nullptr;
    int32_t* cr_g_ = nullptr;
    int32_t* cr_r_ = nullptr;
    uint32_t* red_ = nullptr;
    uint32_t* green_ = nullptr;
    uint32_t* blue_ = nullptr;
    EColorModel model_ = k_color_rgb565;
    int bytes_per_pixel_ = 2;
};

// The table that converts into a bitmap format, or null when the format has
// no conversion.
const CYUVTable* yuv_table_for_format(EBitmapFormat format);
