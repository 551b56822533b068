#include "autoplay_place.h"

#include "node_text.h"
#include "tree_session.h"

namespace qv::tree {
namespace {

// The recorder's first online channel in child order, else its first.
int recorder_channel(sdk_node_handle device) {
    if (const std::optional<int> online = first_online_channel(device)) return *online;
    const std::vector<NodeChannel> channels = node_channels(device);
    return channels.empty() ? 0 : channels.front().number;
}

}  // namespace

PlayerPlace autoplay_place(sdk_node_handle device) {
    PlayerPlace place;
    place.devCurindex = tree_session().deviceIndex(node_id(device));
    if (node_type(device) == NODE_MULTI_DEVICE) place.channel = recorder_channel(device);
    return place;
}

}  // namespace qv::tree
