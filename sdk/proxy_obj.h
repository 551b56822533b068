#pragma once
// The holder behind every holder handle of the interface: one SDK object
// and the holder's reference to it.
//
// The application may close a handle on one thread while another thread is
// still inside a call on it. So the pointer is only ever read or swapped
// under the holder's lock, a call works on a reference of its own taken
// under that lock (hold), and a close empties the holder and takes over its
// reference in one step (take), so exactly one closer gets the object.
//
// A holder handed to the application is never freed: an emptied handle must
// keep answering SDK_ERR_NO_OBJECT for as long as the application keeps it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "bas/retained.h"

// A process-wide count of live objects of T.
template <class T>
class type_counter_t {
public:
    static int64_t live_count() { return count_.load(); }

protected:
    type_counter_t() { count_.fetch_add(1); }
    type_counter_t(const type_counter_t&) { count_.fetch_add(1); }
    ~type_counter_t() { count_.fetch_sub(1); }

private:
    static inline std::atomic<int64_t> count_{0};
};

class proxy_obj_t : public type_counter_t<proxy_obj_t> {
public:
    proxy_obj_t();
    ~proxy_obj_t();
    proxy_obj_t(const proxy_obj_t&) = delete;
    proxy_obj_t& operator=(const proxy_obj_t&) = delete;

    // Stores obj with the reference the caller hands over; null changes
    // nothing.
    void set_obj(void* obj);
    // The held pointer, without a reference: only for callers that keep the
    // holder's object alive some other way.
    void* get_obj() const;
    // Forgets the object without releasing it.
    void reset_obj();
    // Empties the holder; the holder's reference passes to the caller. Null
    // when it was empty already.
    void* take_obj();

    // A reference of the caller's own to the held object, or an empty one.
    // T is a client reference kind or a pointer to a counted class.
    template <class T>
    retained<T> hold() const {
        std::lock_guard<std::mutex> g(lock_);
        if (!obj_) return retained<T>();
        return retained<T>(as<T>(obj_));
    }

    // Empties the holder and hands its reference over as a retained one.
    template <class T>
    retained<T> take() {
        void* p = take_obj();
        if (!p) return retained<T>();
        retained<T> r(as<T>(p));
        drop<T>(p);  // r keeps the object alive
        return r;
    }

private:
    template <class T>
    static T as(void* p) {
        if constexpr (std::is_pointer_v<T>)
            return static_cast<T>(p);
        else
            return T(p);
    }
    template <class T>
    static void drop(void* p) {
        if constexpr (std::is_pointer_v<T>) {
            static_cast<T>(p)->release();
        } else {
            T ref(p);
            ref.release();
        }
    }

    mutable std::mutex lock_;
    void* obj_ = nullptr;
    // Neighbours in the list of every holder alive (under that list's lock).
    proxy_obj_t* prev_ = nullptr;
    proxy_obj_t* next_ = nullptr;
};

// Whether a retained reference from hold or take holds an object.
template <class T>
bool held(const retained<T>& r) {
    if constexpr (std::is_pointer_v<T>)
        return r.get() != nullptr;
    else
        return r.get().x_valid();
}
