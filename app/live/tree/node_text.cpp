/*
 * Wraps the SDK's node getters so that a null node or a failed read gives a fixed default instead
 * of an error: nothing for texts, 0 for type and counts, false for online, and 0xFFFFFFFF for the
 * id. The channel helpers build on the child getters, so a device whose children cannot be read
 * has no channels.
 */
#include "node_text.h"

namespace qv::tree {
namespace {

std::optional<QString> text_of(int (*read)(sdk_node_handle, char**), sdk_node_handle node) {
    char* text = nullptr;
    // Gives nothing when the node is null, when the read reports non-zero, or when it leaves the
    // text null; otherwise the SDK text is decoded as UTF-8.
    if (node == nullptr || read(node, &text) != 0 || text == nullptr) return std::nullopt;
    return QString::fromUtf8(text);
}

}  // namespace

std::optional<QString> node_name(sdk_node_handle node) {
    return text_of(sdk_node_get_name, node);
}
std::optional<QString> node_sn(sdk_node_handle node) {
    return text_of(sdk_node_get_sn, node);
}
std::optional<QString> node_uri(sdk_node_handle node) {
    return text_of(sdk_node_get_uri, node);
}

QString node_name_or(sdk_node_handle node, const QString& fallback) {
    return node_name(node).value_or(fallback);
}

int node_type(sdk_node_handle node) {
    int type = 0;
    if (node != nullptr) sdk_node_get_type(node, &type);
    return type;
}

bool node_online(sdk_node_handle node) {
    bool online = false;
    if (node != nullptr) sdk_node_is_online(node, &online);
    return online;
}

unsigned node_id(sdk_node_handle node) {
    unsigned id = 0xFFFFFFFF;
    if (node != nullptr) sdk_node_get_id(node, &id);
    return id;
}

int node_child_count(sdk_node_handle node) {
    int count = 0;
    // A failed count reads as 0, so loops over the children run zero times.
    if (node == nullptr || sdk_node_get_child_count(node, &count) != 0) return 0;
    return count;
}

sdk_node_handle node_child_at(sdk_node_handle node, int index) {
    sdk_node_handle child = nullptr;
    if (node != nullptr) sdk_node_get_child_at(node, index, &child);
    return child;
}

std::vector<NodeChannel> node_channels(sdk_node_handle device) {
    std::vector<NodeChannel> out;
    const int count = node_child_count(device);
    for (int i = 0; i < count; ++i) {
        const sdk_node_handle child = node_child_at(device, i);
        _NODE_CHANNEL_INFO* info = nullptr;
        // A null child, or one without a channel record, is skipped, so channel numbers and child
        // positions can differ.
        if (child == nullptr || sdk_node_get_channel_info(child, &info) != 0 || info == nullptr)
            continue;
        out.push_back({info->ChannelNo, node_online(child)});
    }
    return out;
}

std::optional<int> first_online_channel(sdk_node_handle device) {
    for (const NodeChannel& c : node_channels(device))
        if (c.online) return c.number;
    return std::nullopt;
}

}  // namespace qv::tree
