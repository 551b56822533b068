// A decoded picture's 32-bit bitmap (blue, green, red, pad per pixel) becomes
// an image through the one-byte shift with its colours intact.

#include "app/live/player/picture_image.h"

#include <gtest/gtest.h>

using namespace qv::player;

TEST(PictureImage, ShiftedBitmapKeepsEachColour) {
    struct {
        uint8_t b, g, r;
    } colours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {10, 20, 30}};
    for (auto c : colours) {
        std::vector<uint8_t> bitmap;
        // Twelve pixels of four bytes each (blue, green, red, pad) fill a 4x3 bitmap exactly.
        for (int i = 0; i < 4 * 3; ++i) bitmap.insert(bitmap.end(), {c.b, c.g, c.r, 0});
        // The height is given as -3, yet the image still comes out 4x3, as the next line checks.
        const QImage image = image_from_bitmap(bitmap.data(), bitmap.size(), 4, -3);
        ASSERT_EQ(image.size(), QSize(4, 3));
        for (QPoint p : {QPoint(0, 0), QPoint(3, 2), QPoint(1, 1)})
            EXPECT_EQ(image.pixel(p), qRgb(c.r, c.g, c.b))
                << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(PictureImage, ShiftMovesOneByteAndShortDataIsRefused) {
    const uint8_t data[] = {1, 2, 3, 4};
    // Each byte moves one place later: a zero comes in first and the last byte, 4, drops off.
    EXPECT_EQ(shifted_pixels(data, 4), (std::vector<uint8_t>{0, 1, 2, 3}));
    // Fifteen bytes, one short of the sixteen a 2x2 bitmap at four bytes a pixel needs.
    std::vector<uint8_t> short_bitmap(4 * 2 * 2 - 1);
    EXPECT_TRUE(image_from_bitmap(short_bitmap.data(), short_bitmap.size(), 2, 2).isNull());
    // A null pointer is refused even when its stated size would be enough.
    EXPECT_TRUE(image_from_bitmap(nullptr, 16, 2, 2).isNull());
    EXPECT_TRUE(image_from_bitmap(short_bitmap.data(), short_bitmap.size(), 0, 2).isNull());
}
