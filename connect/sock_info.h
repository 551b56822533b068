#pragma once
// One path result on its way from the connection object to the login
// arbiter, which owns it from its arrival.

#include <memory>
#include <string>

#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bas/retained.h"

namespace authenticate {

// The session's result callback: (error, socket, protocol version, more,
// connect type).
using result_callback_t = bas::callback<void(int, retained<socket_r>, int, int, int)>;

struct qv_sock_info_t {
    int err = 0;                // 0 when the path delivered a connection
    retained<socket_r> socket;  // the record's own reference
    int path_type = 0;          // connect_type_t
    int need_login = 0;         // 1 direct and NAT; 0 relay (logged in already)
    result_callback_t result_cb;
    std::string reply_text;  // the relay's reply body, empty otherwise
};

// Fills a new record; text is copied when not null.
void set_sock_info(qv_sock_info_t* info, int err, socket_r socket, int path_type, int need_login,
                   const char* text);
// Copies from's fields when it is another record, and always sets result_cb.
void set_sock_info(qv_sock_info_t* info, const qv_sock_info_t* from,
                   const result_callback_t& result);

struct sock_info_deleter {
    void operator()(qv_sock_info_t* p) const;
};
using sock_info_ptr = std::unique_ptr<qv_sock_info_t, sock_info_deleter>;

// A new, empty record owned by the holder.
sock_info_ptr new_sock_info();

}  // namespace authenticate

// What a connection object delivers to the arbiter, once per started path.
using path_result_callback_t = bas::callback<void(authenticate::qv_sock_info_t*)>;
