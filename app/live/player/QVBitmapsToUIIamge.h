#pragma once
// Conversions between 32-bit pixel buffers and images.

#include <QImage>
#include <cstdint>
#include <vector>

namespace qv::player {

class QVBitmapsToUIIamge {
public:
    // An image of width x height from 4-byte pixels laid out as a decoded
    // picture's bitmap reads once moved on by one byte (see
    // image_from_picture): a skipped byte, then blue, green and red. The
    // bytes are not kept. A null image for a size that does not fit.
    static QImage convertBitmapRGBA8ToUIImage(const uint8_t* pixels, int width, int height);
    // The image's pixels as R, G, B, A bytes (alpha premultiplied), row
    // after row.
    static std::vector<uint8_t> convertUIImageToBitmapRGBA8(const QImage& image);
};

}  // namespace qv::player
