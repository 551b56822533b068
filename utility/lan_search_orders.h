#pragma once
// The orders the phone sends to cameras on its local network: one XML
// document per datagram, printed with four-space indentation and a line feed
// after every line. A null text becomes an empty-element tag, an empty text a
// start tag followed by its end tag.

#include <string>

#include "utility/lan_search_records.h"

enum class lan_order_kind {
    search = 0,
    reset_ip = 3,
    config = 4,
};

// The search as broadcast: only the order, 90 bytes.
std::string make_broadcast_search_order();
// The search as multicast: the order and the phone's network.
std::string make_multicast_search_order(const _LOCAL_NET_INFO& net);
// Asks the camera with the record's serial number to take a new address.
std::string make_reset_ip_order(const _LOCAL_NET_INFO& net, const _RESET_IP_INL& reset);
// Configures the camera at config.ip; time is the 14-digit local time the
// key is salted with.
std::string make_config_order(const _CONFIG_SN_LOT_UPDATE_INFO& config, const char* time);

// The key cameras verify a configuration order by: 32 upper-case hex digits
// of the MD5 of ip, the fixed salt and time. A null text counts as empty.
std::string make_lan_config_key(const char* ip, const char* time);

// The current local time as "YYYYMMDDhhmmss".
std::string time2string();
