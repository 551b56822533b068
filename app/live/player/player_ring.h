#pragma once
// The frame ring the live player and its sound share with the SDK threads.

#include "app/live/common/NSCycleBuffer.h"

namespace qv::player {
using player_ring = NSCycleBuffer;
}  // namespace qv::player
