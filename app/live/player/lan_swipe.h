#pragma once
// Where a swipe goes for a camera played from the local-network list:
// through its channels, then to the previous or next entry of the list, with
// wrap-around. Every move reconnects.

#include <vector>

#include "app/live/player/lan_device_entry.h"

namespace qv::player {

struct lan_swipe_result {
    int entry = -1;  // index into the list of the entry to play; -1: the current one
    int channel = 0;
};

lan_swipe_result lan_swipe_next(const std::vector<lan_device_entry>& list,
                                const lan_device_entry& current, int channel);
lan_swipe_result lan_swipe_previous(const std::vector<lan_device_entry>& list,
                                    const lan_device_entry& current, int channel);

}  // namespace qv::player
