#include "autoplay_place.h"

#include <optional>

#include "node_text.h"
#include "tree_session.h"

namespace qv::tree {
namespace {

// The recorder's first online channel in child order, else its first.
int recorder_channel(sdk_node_handle device) {
    std::optional<int> first;
    const int count = node_child_count(device);
    for (int i = 0; i < count; ++i) {
        const sdk_node_handle child = node_child_at(device, i);
        _NODE_CHANNEL_INFO* info = nullptr;
        if (child == nullptr || sdk_node_get_channel_info(child, &info) != 0 || info == nullptr)
            continue;
        if (node_online(child)) return info->ChannelNo;
        if (!first) first = info->ChannelNo;
    }
    return first.value_or(0);
}

}  // namespace

PlayerPlace autoplay_place(sdk_node_handle device) {
    PlayerPlace place;
    place.devCurindex = tree_session().deviceIndex(node_id(device));
    if (node_type(device) == NODE_MULTI_DEVICE) place.channel = recorder_channel(device);
    return place;
}

}  // namespace qv::tree
