/*
 * Exposes local_record_t through local_record_vtbl_t. Each binder casts the void* object to T and
 * forwards the call. fill_local_record_tables stamps the header with local_record_r::k_uid and
 * sets every slot, once. register_local_record then hands that header to class_registry_register.
 */
#include "bas/class_record.h"
#include "utility/local_record.h"
#include "utility/local_record_writer.h"
#include "utility/registrations.h"

namespace {

template <class T>
struct _bio_binder_local_record_ {
    // param arrives by value, as the table's signature takes it, and is passed on by reference to
    // the writer's init.
    static int init(void* obj, _LOCAL_RECORD_PARAM_INL param) {
        return static_cast<T*>(obj)->init(param);
    }
    static int record(void* obj, PROTO_FRAME_DATA_* frame, uint32_t* seconds) {
        return static_cast<T*>(obj)->record(frame, seconds);
    }
    static int rewrite_video_param(void* obj, uint32_t format, uint32_t rate, uint32_t width,
                                   uint32_t height) {
        return static_cast<T*>(obj)->rewrite_video_param(format, rate, width, height);
    }
    static int rewrite_audio_param(void* obj, uint32_t channels, uint32_t rate, uint32_t format) {
        // Arguments keep the table's order: channels, sample rate, format.
        return static_cast<T*>(obj)->rewrite_audio_param(channels, rate, format);
    }
    static int uninit(void* obj) { return static_cast<T*>(obj)->uninit(); }
};

class_record_t<local_record_vtbl_t> g_local_record_record;

vtbl_m* fill_local_record_tables() {
    using binder = _bio_binder_local_record_<local_record_t>;
    vtbl_header_init(g_local_record_record.intf.hdr, local_record_r::k_uid);
    g_local_record_record.intf.init = &binder::init;
    g_local_record_record.intf.record = &binder::record;
    g_local_record_record.intf.rewrite_video_param = &binder::rewrite_video_param;
    g_local_record_record.intf.rewrite_audio_param = &binder::rewrite_audio_param;
    g_local_record_record.intf.uninit = &binder::uninit;
    fill_object_table<local_record_t>(g_local_record_record);
    return &g_local_record_record.intf.hdr;
}

}  // namespace

void register_local_record() {
    // Filled once: clients may already be calling through the tables.
    static vtbl_m* first = fill_local_record_tables();
    class_registry_register(first);
}

namespace {
// Registers at static initialisation; a later call from module_init_utility reuses the table
// already filled.
const int g_local_record_registered = _autorun_help_get_result_(&register_local_record);
}
