#pragma once
// The phone's own network for the LAN search: its address, netmask and
// default gateway. A provider reads them; tests install their own so that no
// search ever depends on, or goes out on, the machine's real network.

#include <cstddef>

#include "utility/lan_search_records.h"

// Fills out and answers true, or answers false when the network is unknown.
using lan_net_info_fn = bool (*)(_LOCAL_NET_INFO* out);

// Runs the installed provider.
bool lan_net_info_read(_LOCAL_NET_INFO* out);
// Installs fn (null restores the system provider); returns the previous one.
lan_net_info_fn lan_net_info_set_provider(lan_net_info_fn fn);

// The system provider: the default route through a gateway in the search's
// range, then the address and netmask of the interface that route leaves by,
// both from the same interface entry.
bool lan_net_info_system(_LOCAL_NET_INFO* out);
// Restricts the system provider to one interface (null or empty: whichever
// carries the default route).
void lan_net_info_set_interface(const char* name);

// Cameras answer searches only on private home networks of 192.168.0.0/16;
// a phone whose gateway lies elsewhere does not search. True for a dotted
// IPv4 text inside that range.
bool lan_gateway_in_search_range(const char* gateway);

// From a routing table in the form of /proc/net/route: the interface and
// gateway of the default route (up, through a gateway) whose gateway is in
// the search's range, the lowest metric winning, first listed on a tie. With
// only_if set, only routes on that interface count. False when none does.
bool lan_pick_default_route(const char* table, const char* only_if, char* ifname,
                            std::size_t ifname_size, char (&gateway)[32]);

// The pieces of the system provider. getdefaultgateway reads the kernel's
// routing table. routerIp reads the IPv4 address and its netmask from one
// interface entry of ifname, the one whose subnet holds gateway, else the
// last listed: a mask read apart from the address could belong to another
// interface (the loopback's, say) and give a wrong broadcast address.
bool getdefaultgateway(const char* only_if, char* ifname, std::size_t ifname_size,
                       char (&gateway)[32]);
bool routerIp(const char* ifname, const char* gateway, char (&ip)[32], char (&mask)[32]);
