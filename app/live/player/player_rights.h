#pragma once
// The account's rights on a camera (a signed 64-bit mask read at sign-in)
// and the player controls each bit opens. A camera played from the
// local-network list is not limited by the mask.

#include <cstdint>

namespace qv::player {

enum class player_right : int64_t {
    ptz = 0x10,
    talk = 0x20,
    listen = 0x40,
    record = 0x80,
    snapshot = 0x100,
    arm = 0x200,
};

inline bool player_allows(int64_t mask, player_right right, bool played_from_lan) {
    return played_from_lan || (mask & static_cast<int64_t>(right)) != 0;
}

}  // namespace qv::player
