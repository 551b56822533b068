/*
 * Reads names, type and online state from SDK device-tree nodes; every helper gives an empty text
 * or false when the node is null or an SDK call fails, so callers need no checks of their own.
 */
#include "app/live/player/node_text.h"

namespace qv::player {

QString node_name(sdk_node_handle node) {
    char* name = nullptr;
    if (!node || sdk_node_get_name(node, &name) != SDK_OK || !name) return {};
    return QString::fromUtf8(name);
}

bool node_has_channels(sdk_node_handle node) {
    int type = 0;
    return node && sdk_node_get_type(node, &type) == SDK_OK && type == k_node_type_channels;
}

bool node_online(sdk_node_handle node) {
    bool online = false;
    return node && sdk_node_is_online(node, &online) == SDK_OK && online;
}

QString node_channel_title(sdk_node_handle node, int channel) {
    if (!node_has_channels(node)) return node_name(node);
    int count = 0;
    if (sdk_node_get_child_count(node, &count) != SDK_OK) return {};
    // Children whose handle or channel info cannot be read are skipped; the first child whose
    // ChannelNo matches gives the title.
    for (int i = 0; i < count; ++i) {
        sdk_node_handle child = nullptr;
        _NODE_CHANNEL_INFO* info = nullptr;
        if (sdk_node_get_child_at(node, i, &child) != SDK_OK || !child) continue;
        if (sdk_node_get_channel_info(child, &info) != SDK_OK || !info) continue;
        if (info->ChannelNo == channel) return node_name(child);
    }
    return {};
}

QString node_connect_name(sdk_node_handle node) {
    if (node_has_channels(node)) {
        sdk_node_handle child = nullptr;
        // Only the first child is asked; a recorder with no readable first child gives an empty
        // name.
        if (sdk_node_get_child_at(node, 0, &child) == SDK_OK && child) return node_name(child);
        return {};
    }
    return node_name(node);
}

}  // namespace qv::player
