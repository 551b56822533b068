#pragma once
// The playback view's video ring: the application's NSCycleBuffer of 120
// slots of 2048 bytes, made at the first opening and released on leaving.
// Frames are dropped while it is full.

#include <memory>

#include "app/live/common/NSCycleBuffer.h"

namespace qv::app {

class PlaybackRing {
public:
    void create() {
        if (!ring_)
            ring_ = std::make_unique<NSCycleBuffer>(NSCycleBuffer::k_video_slots,
                                                    NSCycleBuffer::k_video_slot_bytes);
    }
    bool created() const { return ring_ != nullptr; }
    bool empty() const { return !ring_ || ring_->count() == 0; }
    // False (dropped) when full or not made.
    bool push(const void* data, int length) { return ring_ && ring_->enqueue(data, length); }
    // The oldest frame, valid until the next pop; false when empty.
    bool pop(const char** data, int* length) {
        if (!ring_) return false;
        int64_t n = 0;
        const uint8_t* bytes = ring_->dequeue(&n);
        if (!bytes) return false;
        *data = reinterpret_cast<const char*>(bytes);
        *length = static_cast<int>(n);
        return true;
    }
    void reset() {
        if (ring_) ring_->reset();
    }
    void release() { ring_.reset(); }

private:
    std::unique_ptr<NSCycleBuffer> ring_;
};

}  // namespace qv::app
