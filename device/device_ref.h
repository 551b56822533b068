#pragma once
// Client side of a device-tree node ("uid.impl.device.device"): groups,
// devices and channels are all nodes. The SDK call interface hands the node
// pointer itself to the application as its node handle.

#include "bas/object_ref.h"
#include "device/node_records.h"

struct device_vtbl_t {
    vtbl_m hdr;
    void (*get_device_config)(void* obj, _DEVICE_COMMAND command, void** record, int* size);
    void (*set_device_config)(void* obj, _DEVICE_COMMAND command, void* record, int size);
    void* (*get_parent)(void* obj);
    void (*clear_children_list)(void* obj);
    unsigned int (*get_children_count)(void* obj);
    void* (*get_child_at)(void* obj, unsigned int index);
    void (*append_child)(void* obj, void* child);
    void (*remove_child)(void* obj, void* child);
    bool (*delete_child_from_list)(void* obj, void* child);
    void* (*get_channel)(void* obj, unsigned int index);
    void (*set_online)(void* obj, bool online);
    bool (*is_online)(void* obj);
    void (*set_valid)(void* obj, bool valid);
    bool (*is_valid)(void* obj);
    bool (*is_retired)(void* obj);
};

class device_r : public object_ix_ex<device_r, device_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.impl.device.device";
    using object_ix_ex::object_ix_ex;

    static const device_vtbl_t* device_vtbl() { return vtbl(); }

    // Command 1 hands out the node's own live record (not a copy).
    void get_device_config(_DEVICE_COMMAND command, void** record, int* size) const {
        vtbl()->get_device_config(x_self(), command, record, size);
    }
    void set_device_config(_DEVICE_COMMAND command, void* record, int size) const {
        vtbl()->set_device_config(x_self(), command, record, size);
    }
    void* get_parent() const { return vtbl()->get_parent(x_self()); }
    void clear_children_list() const { vtbl()->clear_children_list(x_self()); }
    unsigned int get_children_count() const { return vtbl()->get_children_count(x_self()); }
    void* get_child_at(unsigned int index) const { return vtbl()->get_child_at(x_self(), index); }
    // Takes over the caller's reference of child.
    void append_child(void* child) const { vtbl()->append_child(x_self(), child); }
    void remove_child(void* child) const { vtbl()->remove_child(x_self(), child); }
    bool delete_child_from_list(void* child) const {
        return vtbl()->delete_child_from_list(x_self(), child);
    }
    void* get_channel(unsigned int index) const { return vtbl()->get_channel(x_self(), index); }
    void set_online(bool online) const { vtbl()->set_online(x_self(), online); }
    bool is_online() const { return vtbl()->is_online(x_self()); }
    void set_valid(bool valid) const { vtbl()->set_valid(x_self(), valid); }
    bool is_valid() const { return vtbl()->is_valid(x_self()); }
    // Taken out of the tree by a reload but kept for the handles that may
    // still reach it; read under the store's lock.
    bool is_retired() const { return vtbl()->is_retired(x_self()); }
};

// Registers "uid.impl.device.device"; also runs at static initialisation,
// and a repeat changes nothing.
void register_device();
