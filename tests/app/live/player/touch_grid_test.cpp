// The drawing view's touch grid: cells of a 300 x 150 view and what each does.

#include "app/live/player/touch_grid.h"

#include <gtest/gtest.h>

using namespace qv::player;

TEST(TouchGrid, CellsAndTheirDirections) {
    // Central rectangle: x 100..200, y 50..100.
    struct {
        double x, y;
        int cell;
        bool central;
        std::vector<int> dirs;
    } cases[] = {
        {10, 10, 0, false, {2, 1}},  {150, 10, 1, false, {1}},  {290, 10, 2, false, {4, 1}},
        {10, 75, 3, false, {2}},     {150, 75, 4, true, {}},    {290, 75, 5, false, {4}},
        {10, 140, 6, false, {2, 3}}, {150, 140, 7, false, {3}}, {290, 140, 8, false, {3, 4}},
        {100, 50, 4, true, {}},      {200, 100, 4, true, {}},    // edges of the centre
        {0.1, 75, -1, true, {}},     {150, 0.05, -1, true, {}},  // the very edge
        {301, 75, -1, true, {}},     {150, 151, -1, true, {}},   // beyond the view
        {-5, -5, -1, true, {}},
    };
    for (const auto& c : cases) {
        const int cell = touch_cell(c.x, c.y, 300, 150);
        EXPECT_EQ(cell, c.cell) << c.x << "," << c.y;
        const touch_action a = touch_action_for_cell(cell);
        EXPECT_EQ(a.central, c.central) << c.x << "," << c.y;
        EXPECT_EQ(a.directions, c.dirs) << c.x << "," << c.y;
    }
}
