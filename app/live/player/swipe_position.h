#pragma once
// The swipe position and search flags of the live player. One player plays
// at a time, and where swiping stands in the session's device list outlives
// the player that moved it: the next player starts from the position its
// opener sets.

#include "app/live/player/swipe_search.h"

namespace qv::player {

void set_swipe_position(int position);
swipe_state current_swipe_state();
// Runs one search over the shared state (one search at a time).
swipe_result run_swipe_search(bool next, const swipe_devices& devices, int channel);

}  // namespace qv::player
