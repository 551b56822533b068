/*
 * Turns a decoded picture into a QImage: the SDK converts it to a 32-bit bitmap, whose bytes are
 * moved one place on and passed to the RGBA converter; the bitmap is released whichever way the
 * read ends.
 */
#include "app/live/player/picture_image.h"

#include <cstdlib>
#include <cstring>

#include "app/live/player/QVBitmapsToUIIamge.h"

namespace qv::player {

std::vector<uint8_t> shifted_pixels(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> out(size, 0);
    // No data, or fewer than two bytes, leaves the buffer all zeros.
    if (data && size > 1) std::memcpy(out.data() + 1, data, size - 1);
    return out;
}

QImage image_from_bitmap(const uint8_t* data, std::size_t size, int width, int height) {
    // The sign of the height only gives the row order; its size is the row count.
    const int rows = std::abs(height);
    if (!data || width <= 0 || rows <= 0) return {};
    // Each pixel takes 4 bytes, so 640 by 480 needs at least 1,228,800 bytes before any are
    // converted.
    if (size < static_cast<std::size_t>(width) * 4 * rows) return {};
    const std::vector<uint8_t> shifted = shifted_pixels(data, size);
    return QVBitmapsToUIIamge::convertBitmapRGBA8ToUIImage(shifted.data(), width, rows);
}

QImage image_from_picture(sdk_yuv_handle picture) {
    sdk_bitmap_handle bitmap = nullptr;
    if (sdk_yuv_to_bitmap(picture, k_bitmap_bgr0_1, &bitmap) != SDK_OK || !bitmap) return {};
    QImage image;
    void* header = nullptr;
    void* data = nullptr;
    unsigned size = 0;
    if (sdk_bitmap_get_info_header(bitmap, &header) == SDK_OK && header &&
        sdk_bitmap_get_data(bitmap, &size, &data) == SDK_OK && data) {
        QV_BITMAPINFOHEADER_EX h;
        std::memcpy(&h, header, sizeof h);
        // The header is packed: its fields are copied before they may be
        // taken by reference.
        const int width = h.biWidth;
        const int height = h.biHeight;
        image = image_from_bitmap(static_cast<const uint8_t*>(data), size, width, height);
    }
    sdk_bitmap_release(bitmap);
    return image;
}

}  // namespace qv::player
