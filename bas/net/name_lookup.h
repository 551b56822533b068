#pragma once
// Host-name lookup of the net objects: the first IPv4 address of a name, on
// the calling thread. One function pointer holds the lookup so that tests can
// replace it and never send a DNS query.

#include <boost/asio/ip/address.hpp>
#include <cstddef>

#include "bas/net/address_text.h"

// Writes the dotted text of host's first IPv4 address into text (size bytes,
// zero-terminated) and returns true; false when host has none.
using net_lookup_fn = bool (*)(const char* host, char* text, std::size_t size);

// The platform lookup (getaddrinfo, IPv4 only): thread-safe, unlike the
// older host-name call.
bool net_platform_lookup(const char* host, char* text, std::size_t size);

// Runs the installed lookup.
bool net_lookup(const char* host, char* text, std::size_t size);

// Installs fn (null restores the platform lookup) and returns the previous
// one. For tests.
net_lookup_fn net_set_lookup(net_lookup_fn fn);

// How a host text becomes an address for the connector and the UDP send: a
// numeric address other than 0.0.0.0 is used as it is, anything else goes
// through the lookup. An answer of 0.0.0.0 counts as no answer unless
// accept_any_answer is set (the asynchronous callers would otherwise read
// that answer as a host again and look it up for ever). False when host is
// null or does not resolve.
bool net_resolve_host(const char* host, boost::asio::ip::address& out,
                      bool accept_any_answer = false);

// Copies the text of address into text (size bytes, always zero-terminated
// when size > 0, cut short when it does not fit).
void net_copy_address_text(const boost::asio::ip::address& address, char* text, std::size_t size);
