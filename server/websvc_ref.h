#pragma once
// Client reference to the platform web-service object
// ("uid.impl.server.websvc"). Asynchronous slots return at once and answer
// the given callback block exactly once, on the transport's strand when the
// block has no strand of its own; getters read the object's caches.

#include <cstddef>

#include "bas/object_ref.h"
#include "server/websvc_slots.h"

struct websvc_vtbl_t {
    vtbl_m hdr;
#define QV_WEBSVC_VTBL_SLOT(n, slot, member, ret, params, args) \
    ret(*slot) QV_WEBSVC_WITH_OBJ params;
    QV_WEBSVC_SLOTS(QV_WEBSVC_VTBL_SLOT)
#undef QV_WEBSVC_VTBL_SLOT
};

static_assert(sizeof(websvc_vtbl_t) == sizeof(vtbl_m) + k_websvc_slot_count * sizeof(void*));
#define QV_WEBSVC_SLOT_AT(n, slot, member, ret, params, args)                                \
    static_assert(offsetof(websvc_vtbl_t, slot) == sizeof(vtbl_m) + (n - 1) * sizeof(void*), \
                  "slot " #slot " is out of place");
QV_WEBSVC_SLOTS(QV_WEBSVC_SLOT_AT)
#undef QV_WEBSVC_SLOT_AT

class websvc_r : public object_ix_ex<websvc_r, websvc_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.impl.server.websvc";
    using object_ix_ex::object_ix_ex;

    static const websvc_vtbl_t* websvc_vtbl() { return vtbl(); }

#define QV_WEBSVC_REF_SLOT(n, slot, member, ret, params, args) \
    ret slot params const {                                    \
        return vtbl()->slot QV_WEBSVC_WITH_SELF args;          \
    }
    QV_WEBSVC_SLOTS(QV_WEBSVC_REF_SLOT)
#undef QV_WEBSVC_REF_SLOT
};

// The client-side name of the slot calls.
using websvc_ix = websvc_r;
