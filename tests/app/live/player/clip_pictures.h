#pragma once
// The simulated camera's clip as the tests expect to see it: each picture
// decoded by the SDK's own decoder and converted to RGB here (BT.601), not
// by the application, and how far two pictures lie apart.

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device_proxy/support/h264_file.h"
#include "sdk/sdk.h"

namespace qv::test {

// Mean colour difference per channel between two pictures of one size.
inline double mean_difference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// Picture n of the clip (counted from 0; -1: the last one); null when the
// clip has no such picture.
inline QImage clip_picture(const session_test::h264_file& clip, int n = -1) {
    sdk_decoder_handle decoder = nullptr;
    if (sdk_video_decoder_open(1, &decoder) != SDK_OK) return {};
    QImage image;
    int index = 0;
    for (const std::string& p : clip.pictures()) {
        sdk_yuv_handle picture = nullptr;
        if (sdk_video_decoder_decode(decoder, p.data(), static_cast<int>(p.size()), &picture) !=
            SDK_OK)
            continue;
        YUV_PICTURE planes{};
        const bool wanted = n < 0 || index == n;
        ++index;
        if (wanted && sdk_yuv_get_planes(picture, &planes) == SDK_OK) {
            image = QImage(static_cast<int>(planes.width), static_cast<int>(planes.height),
                           QImage::Format_RGB32);
            for (uint32_t y = 0; y < planes.height; ++y)
                for (uint32_t x = 0; x < planes.width; ++x) {
                    const double Y = static_cast<uint8_t>(planes.y[y * planes.y_stride + x]);
                    const double U =
                        static_cast<uint8_t>(planes.u[y / 2 * planes.u_stride + x / 2]) - 128.0;
                    const double V =
                        static_cast<uint8_t>(planes.v[y / 2 * planes.v_stride + x / 2]) - 128.0;
                    auto c = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); };
                    image.setPixel(
                        static_cast<int>(x), static_cast<int>(y),
                        qRgb(c(Y + 1.402 * V), c(Y - 0.344 * U - 0.714 * V), c(Y + 1.772 * U)));
                }
        }
        sdk_yuv_release(picture);
    }
    sdk_video_decoder_close(decoder);
    return image;
}

}  // namespace qv::test
