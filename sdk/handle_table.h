#pragma once
// Handles of the objects the application makes many of and releases itself
// (a picture per decoded frame, bitmaps, audio codecs, recorders). A handle
// is not the object's address but a slot number and the slot's generation:
// a release empties the slot and moves its generation on, so a second
// release, or a use after it, finds a stale generation and answers "no
// object" instead of reaching the freed object. Slots are reused, so the
// table stays as large as the most objects alive at once.
//
// As with the holders, a call works on a reference of its own taken under
// the table's lock (hold), and a release empties the slot and takes over its
// reference in one step (take), so exactly one releaser gets the object
// however many threads race for it.

#include <cstdint>
#include <mutex>
#include <vector>

#include "bas/retained.h"

template <class R>
class handle_table_t {
public:
    // Stores obj with the reference the caller hands over; the handle value,
    // never 0.
    uintptr_t add(const R& obj) {
        std::lock_guard<std::mutex> g(lock_);
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<uint32_t>(slots_.size());
            slots_.push_back(slot_t{});
        }
        slots_[index].obj = obj.x_self();
        return encode(index, slots_[index].generation);
    }

    // A reference of the caller's own to the object behind handle, or an
    // empty one for a released or unknown handle.
    retained<R> hold(uintptr_t handle) const {
        std::lock_guard<std::mutex> g(lock_);
        const slot_t* s = find(handle);
        if (!s) return retained<R>();
        return retained<R>(R(s->obj));
    }

    // Empties the slot and hands its reference over; empty when the handle
    // was released already or is unknown.
    retained<R> take(uintptr_t handle) {
        void* obj = nullptr;
        {
            std::lock_guard<std::mutex> g(lock_);
            slot_t* s = const_cast<slot_t*>(find(handle));
            if (!s) return retained<R>();
            obj = s->obj;
            s->obj = nullptr;
            // Generation 0 never names a live slot.
            if (++s->generation == 0) s->generation = 1;
            free_.push_back(index_of(handle));
        }
        retained<R> r{R(obj)};
        R(obj).release();  // the table's reference; r keeps the object
        return r;
    }

private:
    static_assert(sizeof(uintptr_t) == 8, "handles pack a slot and a generation");

    struct slot_t {
        void* obj = nullptr;
        uint32_t generation = 1;
    };

    // The slot number in the low half (plus one, so that no handle is 0),
    // the generation in the high half.
    static uintptr_t encode(uint32_t index, uint32_t generation) {
        return (static_cast<uintptr_t>(generation) << 32) | (static_cast<uintptr_t>(index) + 1);
    }
    static uint32_t index_of(uintptr_t handle) {
        return static_cast<uint32_t>(handle & 0xFFFFFFFFu) - 1;
    }
    const slot_t* find(uintptr_t handle) const {
        const uint32_t low = static_cast<uint32_t>(handle & 0xFFFFFFFFu);
        if (low == 0 || low > slots_.size()) return nullptr;
        const slot_t& s = slots_[low - 1];
        if (!s.obj || s.generation != static_cast<uint32_t>(handle >> 32)) return nullptr;
        return &s;
    }

    mutable std::mutex lock_;
    std::vector<slot_t> slots_;
    std::vector<uint32_t> free_;
};

// The process-wide table of one handle kind; never destroyed, so a handle
// released during the process's exit still finds it.
template <class R>
handle_table_t<R>& handle_table() {
    static handle_table_t<R>* table = new handle_table_t<R>;
    return *table;
}
