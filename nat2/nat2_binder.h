#pragma once
// Fills the NAT-traversal table for an implementation class T, so the real
// object and any stand-in registered under the same identifier bind alike.

#include "bas/class_record.h"
#include "nat2/nat2_ref.h"

template <class T>
struct _bio_binder_nat2_ {
    static bool connect(void* obj, socket_r socket, const char* sn, const char* host1, int port1,
                        const char* host2, int port2, const char* host3, int port3,
                        QVConnectPolicy policy, callback_m* result) {
        return static_cast<T*>(obj)->connect(socket, sn, host1, port1, host2, port2, host3, port3,
                                             policy, result);
    }
};

template <class T>
vtbl_m* nat2_fill_record(class_record_t<nat2_vtbl_t>& record) {
    vtbl_header_init(record.intf.hdr, nat2_r::k_uid);
    record.intf.connect = &_bio_binder_nat2_<T>::connect;
    fill_object_table<T>(record);
    return &record.intf.hdr;
}
