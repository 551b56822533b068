#pragma once
// The channels of a multi-channel device as its sheet lists them.

#include <vector>

#include "app/records/playback/QVRecordVideoObject.h"
#include "sdk/sdk_tree.h"

namespace qv::app {

// One entry per child that carries a channel record (others are skipped),
// ordered by channel number.
std::vector<QVChannelObject> channel_sheet_entries(sdk_node_handle device);

}  // namespace qv::app
