/*
 * Builds the device search class's function table once and adds it to the class registry while the
 * program loads. Each table slot is a static binder that casts the untyped object pointer back to
 * device_search_t and forwards the call with its argument unchanged. fill_object_table then
 * completes the record for that type.
 */
#include "bas/class_record.h"
#include "utility/device_search.h"
#include "utility/device_search_object.h"
#include "utility/registrations.h"

namespace {

template <class T>
struct _bio_binder_device_search_ {
    static T* self(void* obj) { return static_cast<T*>(obj); }
    static int init(void* obj, _DEVICE_SEARCH_PARAM_INL param) { return self(obj)->init(param); }
    static int search(void* obj) { return self(obj)->search(); }
    static int reset_ip(void* obj, _RESET_IP_INL reset) { return self(obj)->reset_ip(reset); }
    static int config_info(void* obj, _CONFIG_SN_LOT_UPDATE_INFO config) {
        return self(obj)->config_info(config);
    }
    static int uninit(void* obj) { return self(obj)->uninit(); }
};

class_record_t<device_search_vtbl_t> g_device_search_record;

}  // namespace

vtbl_m* fill_device_search_tables() {
    using b = _bio_binder_device_search_<device_search_t>;
    device_search_vtbl_t& t = g_device_search_record.intf;
    vtbl_header_init(t.hdr, device_search_r::k_uid);
    t.init = &b::init;
    t.search = &b::search;
    t.reset_ip = &b::reset_ip;
    t.config_info = &b::config_info;
    t.uninit = &b::uninit;
    fill_object_table<device_search_t>(g_device_search_record);
    return &t.hdr;
}

void register_device_search() {
    // The static fills the tables on the first call only, so a second registration hands the
    // registry the same table instead of refilling one that may be in use.
    static vtbl_m* tables = fill_device_search_tables();  // once: the tables may be in use
    class_registry_register(tables);
}

namespace {
// Runs the registration during static initialisation; the stored result exists only to force the
// call.
const int g_device_search_registered = _autorun_help_get_result_(&register_device_search);
}  // namespace
