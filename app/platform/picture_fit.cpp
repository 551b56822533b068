#include "app/platform/picture_fit.h"

#include <algorithm>
#include <cstdint>

namespace qv::plat {

QRect fitted_picture_rect(int area_w, int area_h, int pic_w, int pic_h) {
    if (area_w <= 0 || area_h <= 0 || pic_w <= 0 || pic_h <= 0) return {};
    // Cross-multiplied in 64 bits: no rounding decides which side is bound.
    const int64_t wide = static_cast<int64_t>(area_w) * pic_h;
    const int64_t tall = static_cast<int64_t>(area_h) * pic_w;
    int w = area_w, h = area_h;
    if (wide > tall)
        w = static_cast<int>((tall + pic_h / 2) / pic_h);  // bars left and right
    else if (wide < tall)
        h = static_cast<int>((wide + pic_w / 2) / pic_w);  // bars above and below
    w = std::max(w, 1);
    h = std::max(h, 1);
    return QRect((area_w - w) / 2, (area_h - h) / 2, w, h);
}

}  // namespace qv::plat
