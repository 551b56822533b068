#pragma once
// Hands a socket to a callback that runs on a strand of its own. The sender
// may drop its reference right after the emit, while the callback is still
// queued: the queued call holds the socket until the receiver has run and had
// its chance to retain it.

#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bas/retained.h"

namespace bas {

namespace detail {
template <class Report, class Call>
void post_holding_socket(const Report& to, const retained<socket_r>& socket, Call call) {
    const strand_r on = to.get_strand();
    if (!on) {
        call(to, socket.get());
        return;
    }
    callback<void()> run([to, socket, call] { call(to, socket.get()); });
    on.post(run);
}
}  // namespace detail

// The connector's report: (error, socket).
inline void emit_holding_socket(const callback<void(int, socket_r)>& to,
                                const retained<socket_r>& socket, int error) {
    detail::post_holding_socket(
        to, socket,
        [error](const callback<void(int, socket_r)>& c, socket_r s) { c.call(error, s); });
}

// The acceptor's hand-over: (socket).
inline void emit_holding_socket(const callback<void(socket_r)>& to,
                                const retained<socket_r>& socket) {
    detail::post_holding_socket(to, socket,
                                [](const callback<void(socket_r)>& c, socket_r s) { c.call(s); });
}

}  // namespace bas
