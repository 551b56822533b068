#pragma once
// How other screens open the live player: for a camera of the device tree
// (a device node and a channel), or for a camera found on the local network.
// The player is pushed by the caller; it connects when it appears.

#include <vector>

#include "app/live/player/QVPlayerViewController.h"
#include "app/live/player/lan_device_entry.h"
#include "sdk/sdk.h"

namespace qv::player {

// The environment of the running application: the network, the "PTZSpeed"
// default, the recordings folder and the session's device list.
player_environment application_environment();

// rights: the session's rights mask (deviceActor). position: the device's
// index in the session's device list (-1: looked up by its node).
QVPlayerViewController* make_node_player(const QVNodeRef& node, int channel, int64_t rights,
                                         int position = -1);
QVPlayerViewController* make_lan_player(const lan_device_entry& entry, int channel,
                                        std::vector<lan_device_entry> all);

// The session's first online device without channels (with_channels:
// the first online recorder with an online channel), after skipping skip
// such devices, with the channel to play; a null node when there is none.
struct first_camera {
    QVNodeRef node;
    int channel = 0;
    int position = -1;
};
first_camera find_first_online_camera(bool with_channels = false, int skip = 0);

}  // namespace qv::player
