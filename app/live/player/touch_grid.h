#pragma once
// The drawing view's 3 x 3 touch grid. The central cell is the middle third
// of the view in both directions; the eight outer cells steer the
// pan-tilt-zoom head, the centre (and anything outside the view) shows or
// hides the player's control bars.

#include <vector>

namespace qv::player {

// Pan-tilt-zoom directions the grid produces.
inline constexpr int k_ptz_up = 1;
inline constexpr int k_ptz_left = 2;
inline constexpr int k_ptz_down = 3;
inline constexpr int k_ptz_right = 4;
// Directions the player's zoom buttons send; the grid never produces them.
inline constexpr int k_ptz_zoom_in = 9;
inline constexpr int k_ptz_zoom_out = 10;

inline constexpr int k_cell_outside = -1;

// Cell 0..8 (row * 3 + column) of the point (x, y) in a view of width w and
// height h, or k_cell_outside. A coordinate not above k_edge_margin counts as
// outside: such touches come from the very edge of the screen.
inline constexpr double k_edge_margin = 0.1;
int touch_cell(double x, double y, double w, double h);

// What a touch ending in a cell does: the directions to send, in order, or
// (central) the control-bar toggle.
struct touch_action {
    bool central = false;
    std::vector<int> directions;
};
touch_action touch_action_for_cell(int cell);

}  // namespace qv::player
