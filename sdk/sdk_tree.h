#pragma once
// The session's device tree: groups, devices and channels as nodes. Nothing
// here talks to the platform; every call reads what the session holds, under
// the tree's own lock, so a reload by sdk_server_get_group_list on another
// thread never changes a node while a call reads it.
//
// Node handles: a reload updates nodes in place, so a group, device or
// channel the platform still lists keeps its node (and handle). A node the
// reload removes is not freed while any tree handle of that tree is out:
// every node call on it answers SDK_ERR_NO_OBJECT until the last tree
// handle is released, which frees it. Node handles are never used after
// that release.
//
// Texts and records the getters hand out (names, serial numbers, addresses,
// identifiers, the channel record) belong to the tree; the application
// never frees or writes them. A text stays valid across reloads that leave
// its value unchanged; a reload that changes the value gives the node a new
// text and keeps the old one until the node goes. Every text and record goes
// with its node: when the last tree handle is released after a reload
// removed the node, or when the tree itself goes. Copy what is kept longer.

#include <cstdint>

#include "device/device_manager_ref.h"
#include "device/node_records.h"
#include "sdk/sdk_types.h"

// A new handle holding a reference of the session's tree.
int sdk_tree_get(sdk_server_handle server, sdk_tree_handle* out);
int sdk_tree_release(sdk_tree_handle tree);
int sdk_tree_get_root(sdk_tree_handle tree, sdk_node_handle* out);
// 0 with a null node when no device carries that serial number.
int sdk_tree_find_by_sn(sdk_tree_handle tree, const char* sn, sdk_node_handle* out);
// Sorts below node (below the root when null): 0 when done, 1 when not.
int sdk_tree_sort(sdk_tree_handle tree, sdk_node_handle node, _SORT_MODE mode);
int sdk_tree_get_device_count(sdk_tree_handle tree, int* out);
// 0 with a null node past the last device.
int sdk_tree_get_device_at(sdk_tree_handle tree, int index, sdk_node_handle* out);

// Node values. Each out-value is set to its preset first (shown in
// brackets) and keeps it when the call answers SDK_ERR_PARAM: for a node
// without records, or one whose type does not carry the value.
int sdk_node_get_child_count(sdk_node_handle node, int* out);  // (unchanged)
// 0 with a null child past the last one.
int sdk_node_get_child_at(sdk_node_handle node, int index, sdk_node_handle* out);  // (null)
int sdk_node_get_type(sdk_node_handle node, int* out);                             // (0)
int sdk_node_get_id(sdk_node_handle node, unsigned* out);                          // (0xFFFFFFFF)
// A device's GuId, a group's Name, a channel's device's GuId.
int sdk_node_get_guid(sdk_node_handle node, char** out);  // (null)
int sdk_node_get_sn(sdk_node_handle node, char** out);    // (null) devices only
int sdk_node_get_uri(sdk_node_handle node, char** out);   // (null) devices only
// The account's rights mask on a device.
int sdk_node_get_power_value(sdk_node_handle node, int64_t* out);               // (-1) devices only
int sdk_node_get_name(sdk_node_handle node, char** out);                        // (null)
int sdk_node_get_channel_info(sdk_node_handle node, _NODE_CHANNEL_INFO** out);  // (null)
int sdk_node_is_online(sdk_node_handle node, bool* out);                        // (unchanged)
// Single-channel devices and channels below node, and how many are online.
int sdk_node_get_online_stats(sdk_node_handle node, int* online, int* total);
