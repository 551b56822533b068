#include "app/records/playback/record_ui_support.h"

#include <algorithm>

#include "app/platform/navigation_controller.h"
#include "app/shell/core/QVAppDelegate.h"

namespace qv::app {

void mark_top_screen(qv::plat::Screen* screen) {
    if (QVAppDelegate* app = QVAppDelegate::sharedAppDelegate())
        app->setMyTopViewController(screen);
}

QString seconds_text(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QImage yuv_image(const YUV_PICTURE& p) {
    if (!p.y || !p.u || !p.v || p.width == 0 || p.height == 0) return {};
    const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
    QImage image(w, h, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
        const auto* y = reinterpret_cast<const uint8_t*>(p.y) + row * p.y_stride;
        const auto* u = reinterpret_cast<const uint8_t*>(p.u) + (row / 2) * p.u_stride;
        const auto* v = reinterpret_cast<const uint8_t*>(p.v) + (row / 2) * p.v_stride;
        for (int col = 0; col < w; ++col) {
            const int c = y[col] - 16, d = u[col / 2] - 128, e = v[col / 2] - 128;
            auto clamp = [](int x) { return std::clamp(x, 0, 255); };
            out[col] = qRgb(clamp((298 * c + 409 * e + 128) >> 8),
                            clamp((298 * c - 100 * d - 208 * e + 128) >> 8),
                            clamp((298 * c + 516 * d + 128) >> 8));
        }
    }
    return image;
}

}  // namespace qv::app
