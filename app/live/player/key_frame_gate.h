#pragma once
// Where the decoding of a live stream may begin: at a key frame. A picture
// other than a key frame is coded against the pictures before it, back to
// the group's key frame with its parameter sets; decoded without them it
// comes out as blocks and smears, or not at all. So a stream whose decoding
// starts (a new decoder) or starts again (a frame lost on the way) passes
// nothing on until the next key frame, and the view keeps its last good
// picture meanwhile.
//
// A camera may send a key frame in pieces, as consecutive frames of the key
// frame's type. Only the first of a run starts a key frame: when the gate
// closed in the middle of one (a lost piece), the rest of the run is let go
// as well, and the gate waits for the key frame after it.
//
// A new stream gets a new gate. Not locked: one thread at a time uses a
// gate (the stream's frame function, which the SDK calls for one frame at a
// time, and the close once the stream is gone).

#include <cstdint>

namespace qv::player {

class key_frame_gate {
public:
    // Whether a frame of this type goes on to the decoder. Closed, the gate
    // opens at the first piece of a key frame and lets everything after it
    // through.
    bool admit(uint16_t frame_type);
    // A frame was lost (one just admitted that found no room): the frames
    // from now on lack what came before, and nothing passes until the next
    // key frame.
    void restart() { open_ = false; }

private:
    bool open_ = false;
    // The frame before was a key frame or a piece of one.
    bool in_key_frame_ = false;
};

}  // namespace qv::player
