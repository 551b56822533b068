#pragma once
// What a login through a tree node needs of the node, copied out in one read
// under the tree's lock: the platform's reload may replace the node's texts
// and relay record at any time after.

#include <cstdint>
#include <optional>
#include <string>

struct node_relay_slot_t {
    std::optional<std::string> host;
    int32_t port = 0;
};

struct node_login_record_t {
    int32_t type = 0;
    bool has_device_record = false;
    std::optional<std::string> uri;
    std::optional<std::string> ethernet_uri;
    std::optional<std::string> sn;
    std::optional<std::string> login_key;
    // First and second NAT-traversal server, then the relay server.
    node_relay_slot_t relay[3];
};

// False when the node has no records at all.
bool node_login_record_read(void* node, node_login_record_t* out);
