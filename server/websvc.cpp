/*
 * Implements the platform web-service object and the server module's registration. Every websvc_t
 * slot member forwards to the ServiceImpl it holds one reference to. A binder turns each table
 * entry, which takes the object as void*, into a call on websvc_t. register_server_module fills
 * the server, web-service and update-check records once and registers them.
 */
#include "server/websvc.h"

#include "bas/class_record.h"
#include "server/server_facade.h"
#include "server/service_impl.h"
#include "server/update_svc.h"
#include "server/websvc_ref.h"

websvc_t::websvc_t() : impl_(mem_create_object<ServiceImpl>()) {}

websvc_t::~websvc_t() {
    if (impl_) impl_->release();
}

// Each slot expands to a member that returns impl_->member with the same arguments.
#define QV_WEBSVC_FORWARD(n, slot, member, ret, params, args) \
    ret websvc_t::slot params {                               \
        return impl_->member args;                            \
    }
QV_WEBSVC_SLOTS(QV_WEBSVC_FORWARD)
#undef QV_WEBSVC_FORWARD

namespace {

template <class T>
struct _bio_binder_websvc_ {
// obj is the object pointer the table passes in front of the slot's own parameters.
#define QV_WEBSVC_BINDER(n, slot, member, ret, params, args) \
    static ret slot QV_WEBSVC_WITH_OBJ params {              \
        return static_cast<T*>(obj)->slot args;              \
    }
    QV_WEBSVC_SLOTS(QV_WEBSVC_BINDER)
#undef QV_WEBSVC_BINDER
};

class_record_t<websvc_vtbl_t> g_websvc_record;

vtbl_m* fill_websvc_tables() {
    websvc_vtbl_t& t = g_websvc_record.intf;
    vtbl_header_init(t.hdr, websvc_r::k_uid);
#define QV_WEBSVC_FILL(n, slot, member, ret, params, args) \
    t.slot = &_bio_binder_websvc_<websvc_t>::slot;
    QV_WEBSVC_SLOTS(QV_WEBSVC_FILL)
#undef QV_WEBSVC_FILL
    fill_object_table<websvc_t>(g_websvc_record);
    return &t.hdr;
}

}  // namespace

void register_server_module() {
    // Filling a record twice would rewrite tables that clients already use.
    static vtbl_m* server = fill_server_tables();
    static vtbl_m* websvc = fill_websvc_tables();
    static vtbl_m* update = fill_updatesvc_tables();
    class_registry_register(server);
    class_registry_register(websvc);
    class_registry_register(update);
}

namespace {
// Registers the module during static initialisation.
const int g_server_module_registered = _autorun_help_get_result_(&register_server_module);
}  // namespace
