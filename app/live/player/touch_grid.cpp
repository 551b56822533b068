/*
 * Maps a touch point to a 3 x 3 grid cell and a cell to pan-tilt directions or the control-bar
 * toggle. band splits one axis into three, and touch_cell combines the row and the column.
 */
#include "app/live/player/touch_grid.h"

namespace qv::player {
namespace {

// 0, 1 or 2 for a coordinate v along an extent of size, or -1 outside.
int band(double v, double size) {
    if (v <= k_edge_margin || v > size) return -1;
    const double third = size / 3;
    // The middle band is centred: for size 300, third is 100 and start is 100, so v = 50 gives 0,
    // v = 150 gives 1 and v = 250 gives 2.
    const double start = (size - third) / 2;
    if (v < start) return 0;
    // A v equal to start or to start + third falls in the middle band.
    if (v > start + third) return 2;
    return 1;
}

}  // namespace

int touch_cell(double x, double y, double w, double h) {
    const int column = band(x, w);
    const int row = band(y, h);
    if (column < 0 || row < 0) return k_cell_outside;
    // For example, row 2 and column 0 give cell 6.
    return row * 3 + column;
}

touch_action touch_action_for_cell(int cell) {
    switch (cell) {
        case 0:
            return {false, {k_ptz_left, k_ptz_up}};
        case 1:
            return {false, {k_ptz_up}};
        case 2:
            return {false, {k_ptz_right, k_ptz_up}};
        case 3:
            return {false, {k_ptz_left}};
        case 5:
            return {false, {k_ptz_right}};
        case 6:
            return {false, {k_ptz_left, k_ptz_down}};
        case 7:
            return {false, {k_ptz_down}};
        case 8:
            return {false, {k_ptz_down, k_ptz_right}};
        default:
            // Cell 4 and k_cell_outside both come here, so a touch in the centre or outside the
            // view toggles the bars.
            return {true, {}};
    }
}

}  // namespace qv::player
