/*
 * Fills the snapshot writer's class record once, with its interface slot bound to
 * local_capture_t::capture, and registers it during static initialization.
 */
#include "bas/class_record.h"
#include "utility/local_capture.h"
#include "utility/local_capture_writer.h"
#include "utility/registrations.h"

namespace {

template <class T>
struct _bio_binder_local_capture_ {
    // The table slot needs a plain function, so this casts the object pointer back to T and
    // forwards the call.
    static int capture(void* obj, const char* path, yuv_r* picture, EBitmapFormat format) {
        return static_cast<T*>(obj)->capture(path, picture, format);
    }
};

class_record_t<local_capture_vtbl_t> g_local_capture_record;

vtbl_m* fill_local_capture_tables() {
    vtbl_header_init(g_local_capture_record.intf.hdr, local_capture_r::k_uid);
    g_local_capture_record.intf.capture = &_bio_binder_local_capture_<local_capture_t>::capture;
    fill_object_table<local_capture_t>(g_local_capture_record);
    return &g_local_capture_record.intf.hdr;
}

}  // namespace

void register_local_capture() {
    // Filled once: clients may already be calling through the tables.
    static vtbl_m* first = fill_local_capture_tables();
    class_registry_register(first);
}

namespace {
// Registration runs as a side effect of initializing this constant; the stored result is not read.
const int g_local_capture_registered = _autorun_help_get_result_(&register_local_capture);
}
