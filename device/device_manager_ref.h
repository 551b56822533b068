#pragma once
// Client side of the device tree store ("uid.impl.device.device_manager"):
// the root group, lookups by platform id and serial number, removal of what
// a reload no longer lists, and the whole-tree queries of the call interface.

#include "bas/object_ref.h"
#include "device/node_records.h"

// Accepted and ignored: there is one display order.
enum _SORT_MODE : int32_t {
    SORT_MODE_DEFAULT = 0,
};

struct device_manager_vtbl_t {
    vtbl_m hdr;
    void* (*get_node)(void* obj, int id, _NODE_TYPE type);
    void (*update_sn)(void* obj, void* node, const char* sn);
    void* (*find_group_by_id)(void* obj, int id);
    void* (*find_device_by_id)(void* obj, int id);
    void* (*find_device_by_sn)(void* obj, const char* sn);
    void* (*get_root)(void* obj);
    void (*delete_node)(void* obj, int id);
    void (*clear_invalid_device)(void* obj, const int* ids, int count);
    void (*clear_invalid_group)(void* obj, const int* ids, int count);
    bool (*sort)(void* obj, void* node, _SORT_MODE mode);
    bool (*filter)(void* obj, void* node, const char* text);
    unsigned int (*get_all_device_count)(void* obj);
    void* (*get_all_device_at)(void* obj, unsigned int index);
    void (*lock)(void* obj);
    void (*unlock)(void* obj);
    void (*set_channels)(void* obj, void* device, const _NODE_CHANNEL_INFO* channels, int count,
                         bool online);
    void (*add_reader)(void* obj);
    void (*remove_reader)(void* obj);
};

class device_manager_r
    : public object_ix_ex<device_manager_r, device_manager_vtbl_t, registry_wait::yes> {
public:
    static constexpr const char* k_uid = "uid.impl.device.device_manager";
    using object_ix_ex::object_ix_ex;

    static const device_manager_vtbl_t* device_manager_vtbl() { return vtbl(); }

    // The group (type 3) or device node with that id, created (unattached)
    // when missing; null for any other type, a negative id, or a device id 0.
    void* get_node(int id, _NODE_TYPE type) const { return vtbl()->get_node(x_self(), id, type); }
    // The first node recorded for a serial number keeps it.
    void update_sn(void* node, const char* sn) const { vtbl()->update_sn(x_self(), node, sn); }
    void* find_group_by_id(int id) const { return vtbl()->find_group_by_id(x_self(), id); }
    void* find_device_by_id(int id) const { return vtbl()->find_device_by_id(x_self(), id); }
    void* find_device_by_sn(const char* sn) const {
        return vtbl()->find_device_by_sn(x_self(), sn);
    }
    void* get_root() const { return vtbl()->get_root(x_self()); }
    void delete_node(int id) const { vtbl()->delete_node(x_self(), id); }
    // ids: the devices the platform still lists; none removes every device.
    void clear_invalid_device(const int* ids, int count) const {
        vtbl()->clear_invalid_device(x_self(), ids, count);
    }
    // ids: the groups the platform still lists; none changes nothing.
    void clear_invalid_group(const int* ids, int count) const {
        vtbl()->clear_invalid_group(x_self(), ids, count);
    }
    bool sort(void* node, _SORT_MODE mode) const { return vtbl()->sort(x_self(), node, mode); }
    bool filter(void* node, const char* text) const { return vtbl()->filter(x_self(), node, text); }
    unsigned int get_all_device_count() const { return vtbl()->get_all_device_count(x_self()); }
    void* get_all_device_at(unsigned int index) const {
        return vtbl()->get_all_device_at(x_self(), index);
    }
    // Recursive: a reload holds it for a whole pass and the store's own
    // operations take it again inside.
    void lock() const { vtbl()->lock(x_self()); }
    void unlock() const { vtbl()->unlock(x_self()); }
    // The device's channel children become exactly the listed ones (at the
    // positions their numbers name, each with the online flag given): a
    // channel still listed keeps its node, a vanished one leaves the tree.
    // count 0 (or a device that is not a multi-channel one) removes every
    // child.
    void set_channels(void* device, const _NODE_CHANNEL_INFO* channels, int count,
                      bool online) const {
        vtbl()->set_channels(x_self(), device, channels, count, online);
    }
    // One per tree handle: while any is counted, a node that leaves the tree
    // is kept, marked retired, until the last one is removed, so a node
    // handle the application still holds never reaches freed memory.
    void add_reader() const { vtbl()->add_reader(x_self()); }
    void remove_reader() const { vtbl()->remove_reader(x_self()); }
};

// Registers "uid.impl.device.device_manager"; also runs at static
// initialisation, and a repeat changes nothing.
void register_device_manager();
