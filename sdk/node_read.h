#pragma once
// Reading a tree node's records. The records are the node's own, live: read
// them only under the tree's lock and copy what outlives it.

#include "device/device_ref.h"
#include "device/node_records.h"
#include "sdk/sdk_types.h"

// The handle the node calls hand out for a node: the node itself.
inline sdk_node_handle node_handle_of(void* node) {
    return static_cast<sdk_node_handle>(node);
}

// The node's info record with its type record (null for a node without
// records, or a null node).
inline const _NODE_INFO* node_info_of(void* node) {
    if (!node) return nullptr;
    void* record = nullptr;
    int size = 0;
    device_r(node).get_device_config(DEVICE_COMMAND_INFO, &record, &size);
    return static_cast<const _NODE_INFO*>(record);
}

// The same with the node's relay record attached.
inline const _NODE_INFO* node_info_with_relay_of(void* node) {
    if (!node) return nullptr;
    void* record = nullptr;
    int size = 0;
    device_r(node).get_device_config(DEVICE_COMMAND_TRANSFER, &record, &size);
    return static_cast<const _NODE_INFO*>(record);
}

// A node that a reload took out of the tree while the application held it:
// still allocated, but no longer part of any tree. Read under the tree's lock.
inline bool node_retired(void* node) {
    return node && device_r(node).is_retired();
}
