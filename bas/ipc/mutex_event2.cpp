/*
 * Builds the interface tables of the mutex and event classes and registers them with the class
 * registry. Each table entry is a static binder function that casts the opaque object pointer back
 * to mutex_t or event_t and forwards the call. The fill functions write the header with the class
 * uid, the three entries and the object table. Registration runs once during static initialisation
 * and again from module_init_bas.
 */
#include "bas/class_record.h"
#include "bas/ipc/event.h"
#include "bas/ipc/mutex.h"
#include "bas/registry.h"

namespace {

// Each static member matches one table entry: it casts the void* the interface passes back to T
// before calling the method of the same name.
template <class T>
struct _bio_binder_mutex_ {
    static void lock(void* obj) { static_cast<T*>(obj)->lock(); }
    static bool try_lock(void* obj) { return static_cast<T*>(obj)->try_lock(); }
    static void unlock(void* obj) { static_cast<T*>(obj)->unlock(); }
};

template <class T>
struct _bio_binder_event2_ {
    static int wait(void* obj, int ms) { return static_cast<T*>(obj)->wait(ms); }
    static void set(void* obj) { static_cast<T*>(obj)->set(); }
    static void reset(void* obj) { static_cast<T*>(obj)->reset(); }
};

class_record_t<mutex_vtbl_t> g_mutex_record;
class_record_t<event2_vtbl_t> g_event2_record;

// Returns the header's address, which is what the registry receives and what the function-local
// statics in register_mutex_event2 keep.
vtbl_m* fill_mutex_tables() {
    vtbl_header_init(g_mutex_record.intf.hdr, mutex_r::k_uid);
    g_mutex_record.intf.lock = &_bio_binder_mutex_<mutex_t>::lock;
    g_mutex_record.intf.try_lock = &_bio_binder_mutex_<mutex_t>::try_lock;
    g_mutex_record.intf.unlock = &_bio_binder_mutex_<mutex_t>::unlock;
    fill_object_table<mutex_t>(g_mutex_record);
    return &g_mutex_record.intf.hdr;
}

vtbl_m* fill_event2_tables() {
    vtbl_header_init(g_event2_record.intf.hdr, event2_r::k_uid);
    g_event2_record.intf.wait = &_bio_binder_event2_<event_t>::wait;
    g_event2_record.intf.set = &_bio_binder_event2_<event_t>::set;
    g_event2_record.intf.reset = &_bio_binder_event2_<event_t>::reset;
    fill_object_table<event_t>(g_event2_record);
    return &g_event2_record.intf.hdr;
}

}  // namespace

// The static locals run their fill functions on the first call only; the two register calls run on
// every call.
void register_mutex_event2() {
    // Filling a record twice would rewrite tables that clients already use.
    static vtbl_m* mutex = fill_mutex_tables();
    static vtbl_m* event2 = fill_event2_tables();
    class_registry_register(mutex);
    class_registry_register(event2);
}

namespace {
// Runs the registration while this file's statics are initialised, before any client can look the
// classes up.
const int g_mutex_event2_registered = _autorun_help_get_result_(&register_mutex_event2);
}
