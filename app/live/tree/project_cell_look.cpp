/*
 * Computes how a device-tree cell looks without touching widgets: frame rectangles by row level,
 * the icon by node type and state, and a background from a cycle of four images. The cycle
 * position lives in g_colour, so the result depends on how many cells were drawn before. Tests
 * call reset_cell_colour_counter to start from the first image.
 */
#include "project_cell_look.h"

#include <atomic>

#include "sdk/sdk.h"

namespace qv::tree {
namespace {

// Cells are drawn on the UI thread only; atomic costs nothing and keeps a
// stray call from elsewhere well defined.
std::atomic<int> g_colour{0};

QString next_colour() {
    static const char* const images[] = {
        "camera list_list_bg_unfold_darkgreen_nor.png",
        "camera list_list_bg_unfold_green_nor.png",
        "camera list_list_bg_unfold_red_nor.png",
        "camera list_list_bg_unfold_yellow_nor.png",
    };
    // The counter runs 0, 1, 2, 3 and wraps to 0 after 3; the image picked has the same index as
    // the value read.
    const int at = g_colour.load();
    g_colour.store(at >= 3 ? 0 : at + 1);
    return QString::fromUtf8(images[at >= 3 ? 3 : at]);
}

}  // namespace

void reset_cell_colour_counter() {
    g_colour.store(0);
}

ProjectCellLook project_cell_look(unsigned long long rowLevel, int type, bool online, bool expanded,
                                  int wrapperLevel) {
    ProjectCellLook look;
    // Level-1 rows use one set of frames; every other level moves all three frames to the right.
    if (rowLevel == 1) {
        look.label = {41, 2, 205, 44};
        look.icon = {7, 13, 20, 20};
        look.marker = {33, 11, 3, 25};
    } else {
        look.label = {65, 2, 205, 44};
        look.icon = {25, 13, 20, 20};
        look.marker = {55, 11, 3, 25};
    }
    // The colour is taken before the type switch, so channel and unknown cells also use one up and
    // shift the next cell's colour.
    const QString colour = next_colour();
    switch (type) {
        case NODE_DEVICE:
            look.iconImage = online ? "camera list_list_camera_icon_online.png"
                                    : "camera list_list_camera_icon_offline.png";
            look.backgroundImage = colour;
            look.decorated = true;
            break;
        case NODE_MULTI_DEVICE:
            look.statisticsVisible = true;
            look.iconImage = online ? "camera list_list_server_icon_online.png"
                                    : "camera list_list_server_icon_offline.png";
            look.backgroundImage = colour;
            look.decorated = true;
            break;
        case NODE_GROUP:
            look.statisticsVisible = true;
            look.iconImage = expanded ? "camera list_list_folder_icon_unfold.png"
                                      : "camera list_list_folder_icon_online.png";
            // A group whose wrapper is at level 1 gets the plain background; other groups take the
            // cycled colour.
            look.backgroundImage =
                wrapperLevel == 1 ? QString("camera list_list_bg_nor.png") : colour;
            look.decorated = true;
            break;
        default:
            break;
    }
    return look;
}

}  // namespace qv::tree
