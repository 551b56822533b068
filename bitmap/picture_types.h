#pragma once
// Records and enumerations shared by the picture classes, the codecs that
// fill them and the application that reads them. Their byte layouts are
// fixed: the application copies them as they are.

#include <cstddef>
#include <cstdint>

// Pixel layout of a bitmap and of yuv2rgb's output.
enum EBitmapFormat : int32_t {
    k_bitmap_none = 0,
    k_bitmap_bgr0_1 = 1,  // 32 bits: B, G, R, 0
    k_bitmap_bgr0_2 = 2,  // same pixels as 1
    k_bitmap_bgr0_3 = 3,  // same pixels as 1
    k_bitmap_rgb565 = 4,  // 16-bit little-endian word, red in the top five bits
};

// Packing of a conversion table.
enum EColorModel : int32_t {
    k_color_none = 0,
    k_color_rgb565 = 1,
    k_color_rgb555 = 2,
    k_color_rgb888_32 = 3,
    k_color_rgb888_24 = 4,
    // 32 bits, B, G, R and a fourth byte of 0xFF: what an image format of
    // opaque pixels wants (Qt's RGB32), written without a second pass.
    k_color_rgb888_32_opaque = 5,
};

#pragma pack(push, 4)

// Plane description of a planar 4:2:0 picture. The first 44 bytes are what
// the application receives; `owned` stays inside the picture object.
struct yuv_picture_record_t {
    int32_t width;
    int32_t height;
    int32_t y_stride;
    int32_t u_stride;
    int32_t v_stride;
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    uint8_t* owned;  // block the picture frees, or null when the planes are someone else's
};

#pragma pack(pop)

// Byte-packed: inside a BMP file image it starts at offset 14, so it is read
// in place through unaligned pointers.
#pragma pack(push, 1)

// The 40-byte bitmap info header followed by the three colour masks used by
// 16-bit bitmaps.
struct QV_BITMAPINFOHEADER_EX {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;  // negative: top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
};
#pragma pack(pop)

static_assert(sizeof(yuv_picture_record_t) == 52);
static_assert(offsetof(yuv_picture_record_t, y) == 20);
static_assert(offsetof(yuv_picture_record_t, u) == 28);
static_assert(offsetof(yuv_picture_record_t, v) == 36);
static_assert(offsetof(yuv_picture_record_t, owned) == 44);
static_assert(sizeof(QV_BITMAPINFOHEADER_EX) == 52);

// Bytes of the plane description that the application receives.
inline constexpr int k_yuv_picture_public_size = 44;

// Bitmap file header and info header lengths.
inline constexpr uint32_t k_bmp_file_header_size = 14;
inline constexpr uint32_t k_bmp_info_header_size = 40;
inline constexpr uint32_t k_bmp_info_header_masks_size = 52;

// Colour masks of a 16-bit RGB 5:6:5 bitmap.
inline constexpr uint32_t k_rgb565_red_mask = 0xF800;
inline constexpr uint32_t k_rgb565_green_mask = 0x07E0;
inline constexpr uint32_t k_rgb565_blue_mask = 0x001F;
