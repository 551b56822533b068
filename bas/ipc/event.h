#pragma once
// Automatic-reset event: set keeps one signal until a wait consumes it, and
// each signal releases exactly one wait.

#include <condition_variable>
#include <mutex>

#include "bas/bio_base.h"
#include "bas/object_ref.h"

// The wait limit meaning "no limit".
inline constexpr int k_event_wait_forever = -1;
// Results of wait.
inline constexpr int k_event_signalled = 0;
inline constexpr int k_event_timed_out = 1;

struct event2_vtbl_t {
    vtbl_m hdr;
    int (*wait)(void* obj, int ms);
    void (*set)(void* obj);
    void (*reset)(void* obj);
};

class event2_r : public object_ix_ex<event2_r, event2_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.impl.bas.ipc.event2";
    using object_ix_ex::object_ix_ex;

    static const event2_vtbl_t* event2_vtbl() { return vtbl(); }

    int wait(int ms) const { return vtbl()->wait(x_self(), ms); }
    void set() const { vtbl()->set(x_self()); }
    void reset() const { vtbl()->reset(x_self()); }
};

class event_t : public bio_base_t<event_t> {
public:
    // Waits until the event is signalled (consuming the signal) or ms
    // milliseconds have passed since the call, measured on the monotonic
    // clock. ms of k_event_wait_forever waits without limit; any other
    // negative ms waits not at all. Returns k_event_signalled or
    // k_event_timed_out.
    int wait(int ms);
    void set();
    // Drops a signal that no wait has consumed.
    void reset();

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool signalled_ = false;
};
