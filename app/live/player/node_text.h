#pragma once
// Texts the player reads from device-tree nodes.

#include <QString>

#include "sdk/sdk.h"

namespace qv::player {

// Node type of a device with channels (a video recorder).
inline constexpr int k_node_type_channels = 2;

QString node_name(sdk_node_handle node);
bool node_has_channels(sdk_node_handle node);
bool node_online(sdk_node_handle node);

// The title for a channel of the node: for a device with channels the name
// of the child whose channel number is channel (empty when none is);
// otherwise the node's own name.
QString node_channel_title(sdk_node_handle node, int channel);

// The name the connection-type title shows: a device with channels by its
// first child's name, any other node by its own.
QString node_connect_name(sdk_node_handle node);

}  // namespace qv::player
