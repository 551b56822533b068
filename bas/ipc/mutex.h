#pragma once
// Recursive mutex for the parts that run outside strands: the thread that
// holds it may lock it again and unlocks once per lock.

#include <mutex>

#include "bas/bio_base.h"
#include "bas/object_ref.h"

struct mutex_vtbl_t {
    vtbl_m hdr;
    void (*lock)(void* obj);
    bool (*try_lock)(void* obj);
    void (*unlock)(void* obj);
};

class mutex_r : public object_ix_ex<mutex_r, mutex_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.impl.bas.ipc.mutex";
    using object_ix_ex::object_ix_ex;

    static const mutex_vtbl_t* mutex_vtbl() { return vtbl(); }

    void lock() const { vtbl()->lock(x_self()); }
    // True when the calling thread now holds the mutex, also when it held it
    // already (one more unlock is then due).
    bool try_lock() const { return vtbl()->try_lock(x_self()); }
    // Undoes one lock or successful try_lock of the calling thread.
    void unlock() const { vtbl()->unlock(x_self()); }
};

class mutex_t : public bio_base_t<mutex_t> {
public:
    void lock();
    bool try_lock();
    void unlock();

private:
    std::recursive_mutex m_;
};
