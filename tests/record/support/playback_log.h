/*
 * Collects the frames the player hands to a callback, so tests can inspect them or block until a
 * condition holds. receiver() binds the log's static handlers to this object. The log must
 * therefore outlive every copy of that callback. on_frame appends a snapshot under m_ and wakes
 * waiters, and then runs the optional hook under its own mutex. on_released sets a flag that
 * wait_released waits on.
 */
#pragma once
// A receiver for the local player that logs what it gets and lets a test
// wait for it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "bas/callback.h"
#include "utility/playback_frame_info.h"

namespace record_test {

// Only the frame's fields and whether a data pointer was present are kept, never the data itself.
struct delivered {
    int32_t kind;
    uint64_t time;
    int32_t length;
    bool valid;
    bool has_data;
};

// An end record is one whose fields are all zero or false.
inline bool is_end_record(const delivered& d) {
    return d.kind == 0 && d.time == 0 && d.length == 0 && !d.valid && !d.has_data;
}

class playback_log {
public:
    using callback_t = bas::callback<void(playback_frame_info_*)>;

    // A callback bound to this log; on_gone runs when its last holder lets go.
    callback_t receiver() {
        // The holder keeps a raw this pointer, so the log must stay alive until on_released has
        // run.
        callback_assigner_t holder{this, &playback_log::on_frame, &playback_log::on_released,
                                   strand_r()};
        return callback_t(holder);
    }

    // Runs inside the receiver, after the frame is logged.
    void set_hook(std::function<void(const delivered&)> hook) {
        // The hook has its own mutex so that replacing it never contends with m_, which waiters
        // hold.
        std::lock_guard<std::mutex> g(hook_m_);
        hook_ = std::move(hook);
    }

    std::vector<delivered> frames() {
        std::lock_guard<std::mutex> g(m_);
        return frames_;
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_);
        frames_.clear();
    }
    // The predicate runs under m_ each time a frame or release wakes the wait. The call returns
    // false if the limit passes first.
    bool wait_for(const std::function<bool(const std::vector<delivered>&)>& pred,
                  std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, limit, [&] { return pred(frames_); });
    }
    bool wait_ends(int n) {
        return wait_for([n](const std::vector<delivered>& v) {
            int ends = 0;
            for (const delivered& d : v) ends += is_end_record(d);
            return ends >= n;
        });
    }
    bool wait_released(std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, limit, [&] { return released_; });
    }

private:
    using callback_assigner_t =
        bas::callback_assigner::stdfun_holder_t<void, void (*)(void*, playback_frame_info_*)>;

    // m_ is released before the hook runs, so a hook may call frames() or clear() without
    // deadlocking.
    static void on_frame(void* user, playback_frame_info_* f) {
        auto* self = static_cast<playback_log*>(user);
        const delivered d{f->kind, f->time, f->length, f->valid, f->data != nullptr};
        {
            std::lock_guard<std::mutex> g(self->m_);
            self->frames_.push_back(d);
        }
        self->cv_.notify_all();
        std::lock_guard<std::mutex> g(self->hook_m_);
        if (self->hook_) self->hook_(d);
    }
    static void on_released(void* user) {
        auto* self = static_cast<playback_log*>(user);
        std::lock_guard<std::mutex> g(self->m_);
        self->released_ = true;
        self->cv_.notify_all();
    }

    std::mutex hook_m_;
    std::function<void(const delivered&)> hook_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<delivered> frames_;
    bool released_ = false;
};

}  // namespace record_test
