#pragma once
// A decoded picture as an image, for snapshots: the picture's 32-bit bitmap
// (blue, green, red, pad per pixel, rows top-down) is copied one byte on, so
// each pixel reads pad, blue, green, red, and converted.

#include <QImage>
#include <cstdint>
#include <vector>

#include "sdk/sdk.h"

namespace qv::player {

// The bitmap's bytes moved on by one: the first byte 0, the last left out.
std::vector<uint8_t> shifted_pixels(const uint8_t* data, std::size_t size);

// The image of the bitmap's pixels for a header width and height (the
// height is negative for top-down rows). Null when the data is too short.
QImage image_from_bitmap(const uint8_t* data, std::size_t size, int width, int height);

// Null when the picture cannot be converted.
QImage image_from_picture(sdk_yuv_handle picture);

}  // namespace qv::player
