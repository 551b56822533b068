#pragma once
// The screens the device screens open, set by their own areas at start-up,
// so the tree does not depend on the areas that depend on it.

#include <cstdint>
#include <functional>
#include <vector>

#include "app/shell/core/QVObjNode.h"
#include "sdk/sdk.h"

namespace qv::plat {
class Screen;
}

namespace qv::tree {

struct ScreenLinks {
    // The group list of a group: the rights mask, its rows, the group, and
    // whether the opener hands the group's node on (the list rebuilds its
    // rows from the group either way).
    std::function<qv::plat::Screen*(int64_t actor, std::vector<QVObjNodePtr> rows,
                                    const QVNodeRef& group, bool handNodeOn)>
        groupList;
    // The add-device menu inside a navigation of its own, to present.
    std::function<qv::plat::Screen*()> addDeviceMenu;
    std::function<qv::plat::Screen*()> lanList;
};

ScreenLinks& screen_links();

}  // namespace qv::tree
