#pragma once
// Names of NAT-traversal servers resolved once per process: a cached
// address text stays valid and unchanged for the life of the process.

// Resolves host into an IPv4 address text of at most size bytes; false when
// the name does not resolve. Blocks the calling thread.
using host_resolver_fn = bool (*)(const char* host, char* out, int size);

// The cached address text of exactly this host name, or null.
const char* host_ip_cache_query(const char* host);
// Caches host -> address; an entry the name already has is kept. Returns the
// cached text.
const char* host_ip_cache_insert(const char* host, const char* address);

// The resolver used for names not in the cache: the system's by default.
// Tests install their own, so that no name ever leaves the machine.
void host_resolver_set(host_resolver_fn fn);
bool host_resolve(const char* host, char* out, int size);
