#pragma once
// Builders for device-tree nodes in tests: every node is made through the
// registered table, as the store makes them.

#include <string>

#include "device/device.h"
#include "device/device_ref.h"

namespace tree_test {

inline device_t* as_node(void* p) {
    return static_cast<device_t*>(p);
}

inline device_t* new_bare_node() {
    device_r r;
    r.x_new_instance();
    return as_node(r.x_self());
}

// A node with the type record of its kind; name and sn null when not given.
inline device_t* new_node(_NODE_TYPE type, int id, const char* name = nullptr,
                          const char* sn = nullptr) {
    device_t* node = new_bare_node();
    _NODE_DEVICE_INFO d{};
    _NODE_GROUP_INFO g{};
    _NODE_CHANNEL_INFO c{};
    _NODE_INFO record{id, type, nullptr, nullptr};
    if (node_type_is_device(type)) {
        d.Name = const_cast<char*>(name);
        d.SN = const_cast<char*>(sn);
        record.Info = &d;
    } else if (type == NODE_GROUP) {
        g.Name = const_cast<char*>(name);
        record.Info = &g;
    } else if (type == NODE_CHANNEL) {
        c.ChannelName = const_cast<char*>(name);
        record.Info = &c;
    }
    node->set_device_config(DEVICE_COMMAND_INFO, &record, sizeof(record));
    return node;
}

inline const char* name_of(const device_t* node) {
    const _NODE_INFO* info = node->node_info();
    if (!info->Info) return nullptr;
    switch (info->NodeType) {
        case NODE_GROUP:
            return static_cast<const _NODE_GROUP_INFO*>(info->Info)->Name;
        case NODE_CHANNEL:
            return static_cast<const _NODE_CHANNEL_INFO*>(info->Info)->ChannelName;
        default:
            return static_cast<const _NODE_DEVICE_INFO*>(info->Info)->Name;
    }
}

// Names of all children in list order; "-" for a node without a name.
inline std::string child_names(const device_t* node) {
    std::string out;
    for (unsigned i = 0; i < node->get_all_children_count(); ++i) {
        const char* n = name_of(node->get_all_child_at(i));
        if (!out.empty()) out += ",";
        out += n ? n : "-";
    }
    return out;
}

}  // namespace tree_test
