#pragma once
// The playback view's video ring: 120 slots of 2048 bytes, one of them kept
// free, frames dropped while it is full. Callers hold the player's lock.
// TODO(foundation): back it with the application's NSCycleBuffer.

#include <cstring>
#include <deque>
#include <vector>

namespace qv::app {

inline constexpr int k_playback_ring_slots = 120;
inline constexpr int k_playback_ring_slot_bytes = 2048;

class PlaybackRing {
public:
    void create() { created_ = true; }
    bool created() const { return created_; }
    bool empty() const { return frames_.empty(); }
    // False (dropped) when full or not created.
    bool push(const void* data, int length) {
        if (!created_ || length < 0 || frames_.size() >= k_playback_ring_slots - 1) return false;
        const auto* p = static_cast<const char*>(data);
        frames_.emplace_back(p, p + length);
        return true;
    }
    // The oldest frame, valid until the next pop; false when empty.
    bool pop(const char** data, int* length) {
        if (frames_.empty()) return false;
        current_ = std::move(frames_.front());
        frames_.pop_front();
        *data = current_.data();
        *length = static_cast<int>(current_.size());
        return true;
    }
    void reset() { frames_.clear(); }
    void release() {
        frames_.clear();
        current_.clear();
        created_ = false;
    }

private:
    bool created_ = false;
    std::deque<std::vector<char>> frames_;
    std::vector<char> current_;
};

}  // namespace qv::app
