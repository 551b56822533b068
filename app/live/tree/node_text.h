#pragma once
// Reading a node's values into Qt texts. The SDK keeps its node texts; these
// copy them.

#include <QString>
#include <optional>
#include <vector>

#include "sdk/sdk.h"

namespace qv::tree {

// The node's name, or nothing when it has none.
std::optional<QString> node_name(sdk_node_handle node);
std::optional<QString> node_sn(sdk_node_handle node);
std::optional<QString> node_uri(sdk_node_handle node);
// The node's name, or fallback when it has none.
QString node_name_or(sdk_node_handle node, const QString& fallback);
int node_type(sdk_node_handle node);
bool node_online(sdk_node_handle node);
// The platform id (0xFFFFFFFF preset when it cannot be read).
unsigned node_id(sdk_node_handle node);
int node_child_count(sdk_node_handle node);
sdk_node_handle node_child_at(sdk_node_handle node, int index);

// A channel of a device with channels, as its child node tells it.
struct NodeChannel {
    int number = 0;  // the device's channel number
    bool online = false;
};
// The device's channels in child order (children without a channel record
// are passed over).
std::vector<NodeChannel> node_channels(sdk_node_handle device);
// The number of the device's first online channel in child order, if any.
std::optional<int> first_online_channel(sdk_node_handle device);

}  // namespace qv::tree
