#pragma once
// The session's rights mask: the value of the first device of the tree
// whose value can be read (0 when none can), as the sign-in reads it.
// TODO(session): read the mask the sign-in stores once the session keeps it.

#include <cstdint>

#include "sdk/sdk_tree.h"

namespace qv::app {

inline int64_t session_rights(sdk_tree_handle tree) {
    int count = 0;
    if (!tree || sdk_tree_get_device_count(tree, &count) != 0) return 0;
    for (int i = 0; i < count; ++i) {
        sdk_node_handle node = nullptr;
        int64_t power = -1;
        if (sdk_tree_get_device_at(tree, i, &node) == 0 && node &&
            sdk_node_get_power_value(node, &power) == 0 && power >= 0)
            return power;
    }
    return 0;
}

}  // namespace qv::app
