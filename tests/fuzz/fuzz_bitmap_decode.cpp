// Bitmaps built from arbitrary info headers and pixel sizes: every scanline
// that the bitmap hands out must lie inside its pixels. Layout: 52 header
// bytes, a 4-byte declared pixel size, then the pixels.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"

namespace {

// Rows checked per input; enough to reach past any small image.
constexpr int k_max_rows = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(QV_BITMAPINFOHEADER_EX) + 4) return 0;
    QV_BITMAPINFOHEADER_EX header;
    std::memcpy(&header, data, sizeof header);
    int32_t declared = 0;
    std::memcpy(&declared, data + sizeof header, 4);
    const uint8_t* rest = data + sizeof header + 4;
    const size_t rest_size = size - sizeof header - 4;
    // The declared size may be anything up to what the buffer really holds.
    const int pixel_size = declared < 0
                               ? declared
                               : static_cast<int>(std::min<size_t>(
                                     static_cast<size_t>(declared) % (rest_size + 1), rest_size));
    std::vector<uint8_t> pixels(rest, rest + rest_size);

    bitmap_r bmp;
    bmp.x_new_instance();
    bmp.decode_from(&header, pixels.data(), pixel_size);
    bitmap_r copy;
    copy.x_new_instance();
    copy.clone(bmp);
    for (bitmap_r* b : {&bmp, &copy}) {
        unsigned image_size = 0, file_size = 0;
        const uint8_t* image = static_cast<const uint8_t*>(b->image_data(&image_size));
        const uint8_t* file = static_cast<const uint8_t*>(b->file_image_data(&file_size));
        if (!b->valid()) {
            if (image || file || b->scanline_data(0)) __builtin_trap();
            continue;
        }
        volatile uint8_t sink = file[file_size - 1];
        const int width = b->scanline_width();
        const int rows = std::min(b->height(), k_max_rows);
        for (int row = -1; row <= rows; ++row) {
            const uint8_t* line = static_cast<const uint8_t*>(b->scanline_data(row));
            if (!line) continue;
            if (line < image || line + width > image + image_size) __builtin_trap();
            for (int i = 0; i < width; ++i) sink = sink + line[i];
        }
        (void)sink;
    }
    copy.release();
    bmp.release();
    return 0;
}
