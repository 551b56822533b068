#pragma once
// Client references: one object pointer plus the class's registered tables,
// looked up once per reference kind and cached in a function-local static.
//
// A reference kind is declared as
//   class timer_r : public object_ix_ex<timer_r, timer_vtbl_t, registry_wait::yes> {
//   public:
//       static constexpr const char* k_uid = "uid.impl.bas.timer";
//       using object_ix_ex::object_ix_ex;
//       int wait(int ms, callback_m* done) { return vtbl()->wait(x_self(), ms, done); }
//   };
// Copying a reference copies the pointer and does not count.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "bas/class_record.h"

enum class registry_wait { no, yes };

// Every class registers during static initialisation, so a waiting kind that
// still finds no table after this long names a class that is not linked in;
// waiting on would hang the caller for ever.
inline constexpr std::chrono::seconds k_registration_wait_limit{10};

namespace bas::detail {
vtbl_m* wait_for_registration(const char* uid, vtbl_m** slot, std::chrono::seconds limit);
}

template <class Ref, class Vtbl, registry_wait Wait>
class object_ix_ex {
public:
    using vtbl_type = Vtbl;

    object_ix_ex() = default;
    explicit object_ix_ex(void* object) : p_(object) {}

    // The interface table under Ref::k_uid. Waiting kinds block until the
    // class registers; the others return null until then.
    static const Vtbl* vtbl() {
        static vtbl_m* pv = nullptr;
        static std::once_flag once;
        // Once found, the table never changes: every call through a
        // reference (a socket's per message) skips the once-guard.
        if (vtbl_m* found = std::atomic_ref<vtbl_m*>(pv).load(std::memory_order_acquire))
            return reinterpret_cast<const Vtbl*>(found);
        std::call_once(once, [] {
            if (vtbl_m* t = class_registry_lookup(Ref::k_uid, &pv))
                std::atomic_ref<vtbl_m*>(pv).store(t);
        });
        vtbl_m* t = std::atomic_ref<vtbl_m*>(pv).load();
        if (!t && Wait == registry_wait::yes)
            t = bas::detail::wait_for_registration(Ref::k_uid, &pv, k_registration_wait_limit);
        return reinterpret_cast<const Vtbl*>(t);
    }

    static const object_vtbl_t* object_vtbl() {
        const Vtbl* v = vtbl();
        return v ? reinterpret_cast<const object_vtbl_t*>(reinterpret_cast<const char*>(v) +
                                                          sizeof(Vtbl))
                 : nullptr;
    }

    // Creates a new object (count 1, owned by this reference). What the
    // reference held before is overwritten, not released.
    void x_new_instance() { p_ = object_vtbl()->create(); }

    bool x_valid() const { return p_ != nullptr; }
    Ref& x_impl() { return static_cast<Ref&>(*this); }
    void* x_self() const { return p_; }

    int retain() { return p_ ? object_vtbl()->retain(p_) : 0; }

    // A positive remaining count is returned and the pointer kept (it is no
    // longer owned); at 0 or below the reference is emptied.
    int release() {
        if (!p_) return 0;
        const int left = object_vtbl()->release(p_);
        if (left > 0) return left;
        p_ = nullptr;
        return 0;
    }

    Ref* operator->() { return static_cast<Ref*>(this); }
    const Ref* operator->() const { return static_cast<const Ref*>(this); }
    explicit operator bool() const { return p_ != nullptr; }

    friend bool operator==(const object_ix_ex& a, const object_ix_ex& b) { return a.p_ == b.p_; }

protected:
    void* p_ = nullptr;
};

// Members of the active-object table, for the strand-bound net kinds.
// Declared here, defined in bas/strand.h where strand_r is complete.
template <class Ref>
class active_object_ix;
