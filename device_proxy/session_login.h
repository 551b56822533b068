#pragma once
// How the device session starts a login. The product runs the login arbiter;
// tests put a scripted login in its place and report whatever they like.

#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bas/retained.h"
#include "connect/auth_info.h"
#include "connect/connect_info.h"

// (error, socket, protocol version, more, connect type), possibly several
// times per login; on any thread.
using session_login_result_t = bas::callback<void(int, retained<socket_r>, int, int, int)>;

struct session_login_t {
    void (*start)(void* context, const auth_info_t& login, const connect_info_t& connection,
                  const session_login_result_t& result);
    void* context;
};

// The login arbiter.
session_login_t session_login_arbiter();
