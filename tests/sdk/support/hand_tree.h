#pragma once
// A device tree built by hand through the store's registered table, as the
// web service builds it, and handed out as a tree handle.

#include <string>
#include <vector>

#include "device/device_manager_ref.h"
#include "device/device_ref.h"
#include "sdk/sdk.h"
#include "sdk/tree_handle.h"

namespace sdk_test {

struct device_fields {
    const char* sn = nullptr;
    const char* name = nullptr;
    const char* guid = nullptr;
    const char* uri = nullptr;
    const char* ethernet_uri = nullptr;
    const char* login_key = nullptr;
    const char* power = nullptr;
};

class hand_tree {
public:
    hand_tree() {
        store.x_new_instance();
        store.retain();  // the handle's reference
        handle = tree_handle_new(store);
    }
    ~hand_tree() {
        sdk_tree_release(handle);
        store.release();
    }
    hand_tree(const hand_tree&) = delete;
    hand_tree& operator=(const hand_tree&) = delete;

    sdk_node_handle node(void* p) const { return static_cast<sdk_node_handle>(p); }
    void* root() const { return store.get_root(); }

    void* group(int id, void* parent, const char* name) {
        void* g = store.get_node(id, NODE_GROUP);
        _NODE_GROUP_INFO info{const_cast<char*>(name), nullptr};
        _NODE_INFO record{id, NODE_GROUP, &info, nullptr};
        device_r(g).set_device_config(DEVICE_COMMAND_INFO, &record, sizeof record);
        device_r(parent).append_child(g);
        return g;
    }

    // A device with one channel, or with channels (each named "ch<i>"; the
    // online ones listed) when channels is not 0.
    void* device(int id, void* parent, const device_fields& f, bool online, int channels = 0,
                 const std::vector<int>& online_channels = {}) {
        void* d = store.get_node(id, NODE_DEVICE);
        _NODE_DEVICE_INFO info{};
        info.GuId = const_cast<char*>(f.guid);
        info.URI = const_cast<char*>(f.uri);
        info.SN = const_cast<char*>(f.sn);
        info.LoginKey = const_cast<char*>(f.login_key);
        info.Name = const_cast<char*>(f.name);
        info.EthernetURI = const_cast<char*>(f.ethernet_uri);
        info.PowerValue = const_cast<char*>(f.power);
        _NODE_INFO record{id, channels ? NODE_MULTI_DEVICE : NODE_DEVICE, &info, nullptr};
        const device_r node(d);
        node.set_device_config(DEVICE_COMMAND_INFO, &record, sizeof record);
        node.set_online(online);
        if (f.sn) store.update_sn(d, f.sn);
        for (int i = 0; i < channels; ++i) {
            const device_r c(node.get_channel(static_cast<unsigned>(i)));
            std::string name = "ch" + std::to_string(i);  // the node keeps a copy
            _NODE_CHANNEL_INFO ch{i, name.data()};
            _NODE_INFO cr{id, NODE_CHANNEL, &ch, nullptr};
            c.set_device_config(DEVICE_COMMAND_INFO, &cr, sizeof cr);
            bool on = false;
            for (int o : online_channels) on = on || o == i;
            c.set_online(on);
        }
        device_r(parent).append_child(d);
        return d;
    }

    // Attaches a relay record to a device node.
    void relay(void* d, _NODE_TRANSFER_INFO t) {
        _NODE_INFO record{0, NODE_DEVICE, nullptr, &t};
        device_r(d).set_device_config(DEVICE_COMMAND_TRANSFER, &record, sizeof record);
    }

    device_manager_r store;
    sdk_tree_handle handle = nullptr;
};

}  // namespace sdk_test
