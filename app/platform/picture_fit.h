#pragma once
// Where a picture goes in the drawing views: at its own shape, as large as
// fits, centred; the rest stays black.

#include <QRect>

namespace qv::plat {

// Where a picture of pic_w x pic_h goes in an area of area_w x area_h: as
// large as fits at the picture's own shape, centred (x, y from the top
// left). Empty when either size is not positive.
QRect fitted_picture_rect(int area_w, int area_h, int pic_w, int pic_h);

}  // namespace qv::plat
