#pragma once
// The device sessions the logins make, and the blocking login itself.

#include "device_proxy/pu_proxy.h"

// Makes a new session (count 1). The product's sessions log in through the
// login arbiter; tests put a scripted login in its place.
using device_session_factory_t = pu_proxy_t* (*)();

// Installs fn (null restores the product's factory) and returns the
// previous one.
device_session_factory_t device_set_session_factory(device_session_factory_t fn);
pu_proxy_t* device_session_new();

// Starts the session's login and blocks until it has been answered: 0, or
// the failure code masked for the application.
int device_session_log_in(pu_proxy_t* session);

// Ends a session: its close runs on its strand after this returns, and the
// caller's reference goes.
void device_session_end(pu_proxy_t* session);
