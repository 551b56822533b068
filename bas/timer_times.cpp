/*
 * Builds the function tables of the timer and times classes and hands them to the class registry.
 * Each table entry is a static function of a binder template that forwards to the implementation:
 * timer entries cast the untyped object pointer back to bas::timer_t, and times entries call
 * static members of bas::times_t. register_timer_times fills each record only once, through
 * function-local statics, then registers both headers.
 */
#include "bas/class_record.h"
#include "bas/registry.h"
#include "bas/timer.h"
#include "bas/times.h"

namespace {

template <class T>
struct _bio_binder_timer_ {
    // obj must point to a T; nothing checks the cast.
    static int wait(void* obj, int ms, callback_m* done) {
        return static_cast<T*>(obj)->wait(ms, done);
    }
    static void cancel(void* obj) { static_cast<T*>(obj)->cancel(); }
};

// Takes no object pointer, because every times_t function it forwards to is static.
template <class T>
struct _bio_binder_times_ {
    static char* time2string(uint64_t seconds) { return T::time2string(seconds); }
    static uint64_t string2time(const char* text) { return T::string2time(text); }
    static uint64_t get_local_time() { return T::get_local_time(); }
    static uint64_t get_sys_millseconds() { return T::get_sys_millseconds(); }
    static bas::time_info_t get_time_info(uint64_t seconds) { return T::get_time_info(seconds); }
};

class_record_t<timer_vtbl_t> g_timer_record;
class_record_t<times_vtbl_t> g_times_record;

vtbl_m* fill_timer_tables() {
    vtbl_header_init(g_timer_record.intf.hdr, timer_r::k_uid);
    g_timer_record.intf.wait = &_bio_binder_timer_<bas::timer_t>::wait;
    g_timer_record.intf.cancel = &_bio_binder_timer_<bas::timer_t>::cancel;
    fill_object_table<bas::timer_t>(g_timer_record);
    // The header lives inside a global record, so this pointer stays valid for the program's life.
    return &g_timer_record.intf.hdr;
}

vtbl_m* fill_times_tables() {
    using binder = _bio_binder_times_<bas::times_t>;
    vtbl_header_init(g_times_record.intf.hdr, times_r::k_uid);
    g_times_record.intf.time2string = &binder::time2string;
    g_times_record.intf.string2time = &binder::string2time;
    g_times_record.intf.get_local_time = &binder::get_local_time;
    g_times_record.intf.get_sys_millseconds = &binder::get_sys_millseconds;
    g_times_record.intf.get_time_info = &binder::get_time_info;
    fill_object_table<bas::times_t>(g_times_record);
    return &g_times_record.intf.hdr;
}

}  // namespace

void register_timer_times() {
    // Filling a record twice would rewrite tables that clients already use.
    static vtbl_m* timer = fill_timer_tables();
    static vtbl_m* times = fill_times_tables();
    // Unlike the fills, these two registrations repeat on every call.
    class_registry_register(timer);
    class_registry_register(times);
}

namespace {
const int g_timer_times_registered = _autorun_help_get_result_(&register_timer_times);
}
