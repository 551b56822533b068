#pragma once
// A frame record that owns its payload: the payload is freed with the record
// unless it is handed out.

#include <utility>

#include "bas/mem.h"
#include "utility/playback_frame_info.h"

namespace utility {

class owned_frame_t {
public:
    owned_frame_t() = default;
    // Takes over frame's payload.
    explicit owned_frame_t(const playback_frame_info_& frame) : f_(frame) {}
    owned_frame_t(owned_frame_t&& o) noexcept : f_(o.f_) { o.f_.data = nullptr; }
    owned_frame_t& operator=(owned_frame_t&& o) noexcept {
        if (this != &o) {
            mem_free(f_.data);
            f_ = o.f_;
            o.f_.data = nullptr;
        }
        return *this;
    }
    owned_frame_t(const owned_frame_t&) = delete;
    owned_frame_t& operator=(const owned_frame_t&) = delete;
    ~owned_frame_t() { mem_free(f_.data); }

    playback_frame_info_& get() { return f_; }
    const playback_frame_info_& get() const { return f_; }

    // The record with its payload, which the caller now owns.
    playback_frame_info_ release() {
        playback_frame_info_ out = f_;
        f_.data = nullptr;
        return out;
    }

private:
    playback_frame_info_ f_;
};

}  // namespace utility
