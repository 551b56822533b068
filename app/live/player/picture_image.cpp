#include "app/live/player/picture_image.h"

#include <cstdlib>
#include <cstring>

#include "app/live/player/QVBitmapsToUIIamge.h"

namespace qv::player {

std::vector<uint8_t> shifted_pixels(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> out(size, 0);
    if (data && size > 1) std::memcpy(out.data() + 1, data, size - 1);
    return out;
}

QImage image_from_bitmap(const uint8_t* data, std::size_t size, int width, int height) {
    const int rows = std::abs(height);
    if (!data || width <= 0 || rows <= 0) return {};
    if (size < static_cast<std::size_t>(width) * 4 * rows) return {};
    const std::vector<uint8_t> shifted = shifted_pixels(data, size);
    return QVBitmapsToUIIamge::convertBitmapRGBA8ToUIImage(shifted.data(), width, rows);
}

namespace {

// The picture's 32-bit bitmap handed to make (data, size, header width,
// header height); what make returns, or a null image.
template <class Make>
QImage from_bitmap_of(sdk_yuv_handle picture, Make make) {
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
        // The header is packed: its fields are copied before make may take
        // them by reference.
        const int width = h.biWidth;
        const int height = h.biHeight;
        image = make(static_cast<const uint8_t*>(data), size, width, height);
    }
    sdk_bitmap_release(bitmap);
    return image;
}

// Blue, green, red and a pad byte of 0 per pixel, rows top-down, as an
// opaque image: the pad becomes full alpha, which Qt's RGB32 expects.
QImage opaque_image_from_bitmap(const uint8_t* data, std::size_t size, int width, int height) {
    const int rows = std::abs(height);
    if (!data || width <= 0 || rows <= 0) return {};
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    if (size < row_bytes * static_cast<std::size_t>(rows)) return {};
    QImage image(width, rows, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < rows; ++y) {
        const uint8_t* from = data + row_bytes * static_cast<std::size_t>(y);
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, from += 4) to[x] = qRgb(from[2], from[1], from[0]);
    }
    return image;
}

}  // namespace

QImage image_from_picture(sdk_yuv_handle picture) {
    return from_bitmap_of(picture, image_from_bitmap);
}

QImage screen_image_from_picture(sdk_yuv_handle picture) {
    return from_bitmap_of(picture, opaque_image_from_bitmap);
}

}  // namespace qv::player
