// The node calls: a tree node's children, type, id, texts, rights and
// online state, each read under the locks of the trees the application
// holds.

#include <cstdlib>
#include <deque>

#include "device/device_ref.h"
#include "sdk/node_read.h"
#include "sdk/sdk_tree.h"
#include "sdk/tree_locks.h"

namespace {

// Returns the record behind info only for device types, whose Info holds a _NODE_DEVICE_INFO. Any
// other type, or a null info, gives null, so callers can answer SDK_ERR_PARAM.
const _NODE_DEVICE_INFO* device_record(const _NODE_INFO* info) {
    if (!info || !node_type_is_device(info->NodeType)) return nullptr;
    return static_cast<const _NODE_DEVICE_INFO*>(info->Info);
}

// Reads one text of a device node's record into *out.
template <class Pick>
int read_device_text(sdk_node_handle node, char** out, Pick pick) {
    // Checks the arguments, then rejects a retired node before touching its records. Pick chooses
    // which field of the device record lands in *out, and a node without a device record fails
    // with SDK_ERR_PARAM.
    if (!node || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    // The guard must come before node_retired, which has to be read under the tree's lock; it
    // stays held until return, covering the record read as well.
    const tree_read_guard guard;
    if (node_retired(node)) return SDK_ERR_NO_OBJECT;
    const _NODE_DEVICE_INFO* d = device_record(node_info_of(node));
    if (!d) return SDK_ERR_PARAM;
    *out = pick(*d);
    return SDK_OK;
}

}  // namespace

// A retired node answers SDK_ERR_NO_OBJECT rather than a count, and *out is left untouched on
// every failure.
int sdk_node_get_child_count(sdk_node_handle node, int* out) {
    if (!node || !out) return SDK_ERR_PARAM;
    const tree_read_guard guard;
    if (node_retired(node)) return SDK_ERR_NO_OBJECT;
    *out = static_cast<int>(device_r(node).get_children_count());
    return SDK_OK;
}

// A negative index fails before the lock is taken. The handle handed out for the child is the
// child node itself, as node_handle_of returns it.
int sdk_node_get_child_at(sdk_node_handle node, int index, sdk_node_handle* out) {
    if (!node || !out || index < 0) return SDK_ERR_PARAM;
    *out = nullptr;
    const tree_read_guard guard;
    if (node_retired(node)) return SDK_ERR_NO_OBJECT;
    *out = node_handle_of(device_r(node).get_child_at(static_cast<unsigned int>(index)));
    return SDK_OK;
}

int sdk_node_get_type(sdk_node_handle node, int* out) {
    if (!node || !out) return SDK_ERR_PARAM;
    *out = 0;
    const tree_read_guard guard;
    if (node_retired(node)) return SDK_ERR_NO_OBJECT;
    const _NODE_INFO* info = node_info_of(node);
    if (!info) return SDK_ERR_PARAM;
    *out = info->NodeType;
    return SDK_OK;
}

int sdk_node_get_id(sdk_node_handle node, unsigned* out) {
    if (!node || !out) return SDK_ERR_PARAM;
    *out = 0xFFFFFFFFu;
    // *out was preset to all ones before any check, so a failed call leaves 0xFFFFFFFF there
    // rather than a stale value.
    const tree_read_guard guard;
    if (node_retired(node)) return SDK_ERR_NO_OBJECT;
    const _NODE_INFO* info = node_info_of(node);
    if (!info) return SDK_ERR_PARAM;
    *out = static_cast<unsigned>(info->ID);
    return SDK_OK;
}

int sdk_node_get_guid(sdk_node_handle node, char** out) {
    if (!node || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const tree_read_guard guard;
    if (node_retired(node)) return SDK_ERR_NO_OBJECT;
    const _NODE_INFO* info = node_info_of(node);
    if (!info) return SDK_ERR_PARAM;
    // A node with an info record but no type record succeeds with *out still null, unlike
    // sdk_node_get_name, which fails in that case.
    if (!info->Info) return SDK_OK;
    switch (info->NodeType) {
        case NODE_DEVICE:
        case NODE_MULTI_DEVICE:
            *out = static_cast<const _NODE_DEVICE_INFO*>(info->Info)->GuId;
            return SDK_OK;
        case NODE_GROUP:
            *out = static_cast<const _NODE_GROUP_INFO*>(info->Info)->Name;
            return SDK_OK;
        case NODE_CHANNEL: {
            // A channel has no identifier of its own: its device's stands
            // for it.
            const _NODE_DEVICE_INFO* d = device_record(node_info_of(device_r(node).get_parent()));
            // Fails when the channel's parent is not a device-type node or has no records.
            if (!d) return SDK_ERR_PARAM;
            *out = d->GuId;
            return SDK_OK;
        }
        default:
            return SDK_ERR_PARAM;
    }
}

int sdk_node_get_sn(sdk_node_handle node, char** out) {
    return read_device_text(node, out, [](const _NODE_DEVICE_INFO& d) { return d.SN; });
}

int sdk_node_get_uri(sdk_node_handle node, char** out) {
    return read_device_text(node, out, [](const _NODE_DEVICE_INFO& d) { return d.URI; });
}

int sdk_node_get_power_value(sdk_node_handle node, int64_t* out) {
    if (!node || !out) return SDK_ERR_PARAM;
    *out = -1;
    const tree_read_guard guard;
    if (node_retired(node)) return SDK_ERR_NO_OBJECT;
    const _NODE_DEVICE_INFO* d = device_record(node_info_of(node));
    if (!d) return SDK_ERR_PARAM;
    // strtoll reads leading decimal digits, so "120W" gives 120, and a text with no number gives 0
    // without an error; *out keeps its preset -1 only on the failures above.
    const char* text = d->PowerValue;
    if (!text) return SDK_ERR_PARAM;
    *out = std::strtoll(text, nullptr, 10);
    return SDK_OK;
}

int sdk_node_get_name(sdk_node_handle node, char** out) {
    if (!node || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const tree_read_guard guard;
    if (node_retired(node)) return SDK_ERR_NO_OBJECT;
    const _NODE_INFO* info = node_info_of(node);
    if (!info || !info->Info) return SDK_ERR_PARAM;
    switch (info->NodeType) {
        case NODE_CHANNEL:
            *out = static_cast<const _NODE_CHANNEL_INFO*>(info->Info)->ChannelName;
            return SDK_OK;
        case NODE_GROUP:
            *out = static_cast<const _NODE_GROUP_INFO*>(info->Info)->Name;
            return SDK_OK;
        case NODE_DEVICE:
        case NODE_MULTI_DEVICE:
            *out = static_cast<const _NODE_DEVICE_INFO*>(info->Info)->Name;
            return SDK_OK;
        default:
            return SDK_ERR_PARAM;
    }
}

// Only a channel node with a type record qualifies; any other type fails with SDK_ERR_PARAM.
int sdk_node_get_channel_info(sdk_node_handle node, _NODE_CHANNEL_INFO** out) {
    if (!node || !out) return SDK_ERR_PARAM;
    *out = nullptr;
    const tree_read_guard guard;
    if (node_retired(node)) return SDK_ERR_NO_OBJECT;
    const _NODE_INFO* info = node_info_of(node);
    if (!info || info->NodeType != NODE_CHANNEL || !info->Info) return SDK_ERR_PARAM;
    *out = static_cast<_NODE_CHANNEL_INFO*>(info->Info);
    return SDK_OK;
}

int sdk_node_is_online(sdk_node_handle node, bool* out) {
    if (!node || !out) return SDK_ERR_PARAM;
    const tree_read_guard guard;
    if (node_retired(node)) return SDK_ERR_NO_OBJECT;
    *out = device_r(node).is_online();
    return SDK_OK;
}

// A null node is accepted: node_retired is false for it and the queue starts empty, so the answer
// is 0 of 0. The start node itself is never counted, only what lies under it.
int sdk_node_get_online_stats(sdk_node_handle node, int* online, int* total) {
    if (!online || !total) return SDK_ERR_PARAM;
    int on = 0, all = 0;
    const tree_read_guard guard;
    if (node_retired(node)) return SDK_ERR_NO_OBJECT;
    // Breadth first; the queue grows with the tree, however wide it is.
    std::deque<void*> queue;
    if (node) queue.push_back(node);
    while (!queue.empty()) {
        const device_r parent(queue.front());
        queue.pop_front();
        const unsigned int count = parent.get_children_count();
        for (unsigned int i = 0; i < count; ++i) {
            void* child = parent.get_child_at(i);
            const _NODE_INFO* info = child ? node_info_of(child) : nullptr;
            if (!info) continue;
            // Devices and channels are counted and not descended, so a plain device's channels are
            // never reached; groups and multi-devices are queued and not counted. Example: a group
            // holding an online device and a multi-device with two channels, one online, gives 2
            // online of 3.
            switch (info->NodeType) {
                case NODE_DEVICE:
                case NODE_CHANNEL:
                    ++all;
                    if (device_r(child).is_online()) ++on;
                    break;
                case NODE_MULTI_DEVICE:
                case NODE_GROUP:
                    queue.push_back(child);
                    break;
                default:
                    break;
            }
        }
    }
    *online = on;
    *total = all;
    return SDK_OK;
}
