#pragma once
// Client reference to the update check ("uid.impl.server.updatesvc").

#include <cstdint>

#include "bas/callback_m.h"
#include "bas/object_ref.h"

struct updatesvc_vtbl_t {
    vtbl_m hdr;
    void (*get_update_info)(void* obj, const char* host, uint16_t port, int ctype,
                            const char* version, const char* os, callback_m* done);
};

class updatesvc_r : public object_ix_ex<updatesvc_r, updatesvc_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.impl.server.updatesvc";
    using object_ix_ex::object_ix_ex;

    static const updatesvc_vtbl_t* updatesvc_vtbl() { return vtbl(); }

    // Returns at once; done, a bas::callback<void(int, _QVUpdateInfo)>, is
    // answered exactly once. A null host, version or os keeps the text of
    // the object's previous query (none at first). A new query ends one
    // still running, which is answered with the connection failure.
    void get_update_info(const char* host, uint16_t port, int ctype, const char* version,
                         const char* os, callback_m* done) const {
        vtbl()->get_update_info(x_self(), host, port, ctype, version, os, done);
    }
};
