#include "app/live/player/key_frame_gate.h"

#include "utility/frame_data.h"

namespace qv::player {

bool key_frame_gate::admit(uint16_t frame_type) {
    const bool key = frame_type == k_key_frame_type;
    // A key-frame piece right after another continues the same key frame:
    // on its own it starts nothing.
    if (!open_ && key && !in_key_frame_) open_ = true;
    in_key_frame_ = key;
    return open_;
}

}  // namespace qv::player
