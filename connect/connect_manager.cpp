/*
 * Applies a camera's connection record to a connection object, and makes and destroys connection
 * objects by kind. The kind given to delete_connect_device must match the one used with
 * new_connect_device, because it chooses how the object goes.
 */
#include "connect/connect_manager.h"

#include "bas/bio_base.h"
#include "connect/connect2_device.h"
#include "connect/connect_device.h"

void connect_manager_t::set_connect_info(const connect_info_t& record) {
    info_ = record;
    info_.seal();
    if (!(info_.path_mask & k_path_direct)) direct_ = false;
    if (!(info_.path_mask & k_path_nat)) nat_ = false;
    if (!(info_.path_mask & k_path_relay)) relay_ = false;
}

connect_manager_t* new_connect_device(int kind) {
    switch (kind) {
        case k_device_kind_single:
            return mem_create_object<connect_device_t>();
        case k_device_kind_race:
            return mem_create_object<connect2_device_t>();
        default:
            return nullptr;
    }
}

void delete_connect_device(connect_manager_t* device, int kind) {
    if (!device) return;
    // Kind 0 is deleted at once, and kind 1 is only released, because its pending path reports
    // still hold references to it.
    if (kind == k_device_kind_single) {
        mem_delete_object(device);
    } else if (kind == k_device_kind_race) {
        // The object goes when its paths' bindings have gone too.
        static_cast<connect2_device_t*>(device)->release();
    }
}
