#pragma once
// Holder of one counted reference: retains on construction and copy, releases
// on destruction. Completion handlers bind one so that an object outlives
// every operation pending on it.

#include <type_traits>
#include <utility>

template <class T>
class retained {
public:
    retained() : v_() {}
    retained(T v) : v_(v) { acquire(v_); }
    retained(const retained& o) : v_(o.v_) { acquire(v_); }
    retained(retained&& o) noexcept : v_(o.v_) { o.v_ = T(); }
    ~retained() { drop(v_); }

    retained& operator=(const retained& o) {
        T old = v_;
        v_ = o.v_;
        acquire(v_);
        drop(old);
        return *this;
    }
    retained& operator=(retained&& o) noexcept {
        if (this != &o) {
            T old = v_;
            v_ = o.v_;
            o.v_ = T();
            drop(old);
        }
        return *this;
    }

    operator T() const { return v_; }
    T get() const { return v_; }
    auto operator->() const {
        if constexpr (std::is_pointer_v<T>)
            return v_;
        else
            return &v_;
    }

private:
    static void acquire(T& v) {
        if constexpr (std::is_pointer_v<T>) {
            if (v) v->retain();
        } else {
            v.retain();
        }
    }
    static void drop(T& v) {
        if constexpr (std::is_pointer_v<T>) {
            if (v) v->release();
        } else {
            T copy = v;  // the reference kind's release may empty its holder
            copy.release();
        }
    }

    mutable T v_;
};

template <class T>
T* get_pointer(const retained<T*>& r) {
    return r.get();
}

namespace bas {
// A new reference to p, held.
template <class T>
retained<T*> retain(T* p) {
    return retained<T*>(p);
}
}  // namespace bas
