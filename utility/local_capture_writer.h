#pragma once
// The snapshot writer: converts a YUV picture to RGB and stores it as a BMP
// file, rows top-down. It keeps no state between calls.

#include <cstdint>

#include "bas/bio_base.h"
#include "bitmap/picture_types.h"
#include "bitmap/yuv.h"

class local_capture_t : public bio_base_t<local_capture_t> {
public:
    // A snapshot is a camera picture; anything larger is a damaged picture
    // description, and the BMP size fields could not hold much more.
    static constexpr uint64_t k_max_image_bytes = 256ull * 1024 * 1024;

    // 0; 0x40b00002 for a missing path or picture, an empty or unusable
    // picture or an unsupported format; 0x40b0000b when the file cannot be
    // written, in which case no partial file is left behind.
    int capture(const char* path, yuv_r* picture, EBitmapFormat format);
};
