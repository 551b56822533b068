/*
 * Converts between raw 4-byte-per-pixel buffers and QImage, copying row by row in both directions.
 * Neither function keeps the input; each answers an empty result for input it refuses.
 */
#include "app/live/player/QVBitmapsToUIIamge.h"

#include <cstring>

namespace qv::player {

// Sides beyond this are no picture a camera sends: refused before any
// allocation.
static constexpr int k_max_side = 16384;

QImage QVBitmapsToUIIamge::convertBitmapRGBA8ToUIImage(const uint8_t* pixels, int width,
                                                       int height) {
    // A null or empty buffer, or a side outside 1..16384, gives a null image before any memory is
    // taken.
    if (!pixels || width <= 0 || height <= 0 || width > k_max_side || height > k_max_side)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        // Rows are packed with no padding: with width 3, row 2 starts at byte 2*3*4 = 24. The
        // size_t cast keeps that product out of int arithmetic.
        const uint8_t* in = pixels + static_cast<std::size_t>(y) * width * 4;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Byte 0 of each pixel is skipped. Bytes 3, 2 and 1 become red, green and blue, and qRgb
        // makes the pixel fully opaque.
        for (int x = 0; x < width; ++x, in += 4) out[x] = qRgb(in[3], in[2], in[1]);
    }
    return image;
}

std::vector<uint8_t> QVBitmapsToUIIamge::convertUIImageToBitmapRGBA8(const QImage& image) {
    if (image.isNull()) return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    std::vector<uint8_t> out(static_cast<std::size_t>(rgba.width()) * 4 * rgba.height());
    // Copying only width*4 bytes from each scan line leaves out any bytes a line may hold past its
    // pixels, so the result is tightly packed.
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * rgba.width() * 4,
                    rgba.constScanLine(y), static_cast<std::size_t>(rgba.width()) * 4);
    return out;
}

}  // namespace qv::player
