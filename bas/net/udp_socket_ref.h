#pragma once
// Client reference to the UDP socket object ("uid.impl.bas.net.udp_socket").
//
// Sends report (error, bytes) as bas::callback<void(unsigned int, unsigned
// int)>; receives report (sender address text, error, bytes) as
// bas::callback<void(char*, unsigned int, unsigned int)>, and the receiver
// frees the text with mem_free. Reports go to the callback given with the
// call or, when none was given, to the hook. Errors: 0, k_err_udp_no_socket,
// k_err_host_unresolved, k_err_aborted (closed under a pending operation) or
// errno.

#include <cstdint>

#include "bas/callback_m.h"
#include "bas/object_ref.h"
#include "bas/strand_ref.h"

struct udp_socket_vtbl_t {
    vtbl_m hdr;
    void (*send_to)(void* obj, const char* host, uint16_t port, void* data, uint32_t size,
                    callback_m* done);
    void (*recv_from)(void* obj, void* data, uint32_t size, callback_m* done);
    bool (*set_broadcast)(void* obj, const char* ip, uint32_t port);
    bool (*join_multicast)(void* obj, const char* ip, uint16_t port, const char* group);
    bool (*leave_multicast)(void* obj, const char* group);
    void (*open_udp)(void* obj, const char* ip, uint16_t port);
    void (*close_udp)(void* obj);
    callback_m* (*hook_on_send)(void* obj, callback_m* hook);
    callback_m* (*hook_on_recv)(void* obj, callback_m* hook);
};

class udp_socket_r : public object_ix_ex<udp_socket_r, udp_socket_vtbl_t, registry_wait::yes>,
                     public active_object_ix<udp_socket_r> {
public:
    static constexpr const char* k_uid = "uid.impl.bas.net.udp_socket";
    using object_ix_ex::object_ix_ex;

    static const udp_socket_vtbl_t* udp_socket_vtbl() { return vtbl(); }

    // One datagram to host (numeric, or a name looked up on this thread).
    void send_to(const char* host, uint16_t port, void* data, uint32_t size,
                 callback_m* done) const {
        vtbl()->send_to(x_self(), host, port, data, size, done);
    }
    // One datagram of at most size bytes.
    void recv_from(void* data, uint32_t size, callback_m* done) const {
        vtbl()->recv_from(x_self(), data, size, done);
    }
    // Each of the next four replaces the socket the object holds. ip is
    // numeric (null: any address).
    bool set_broadcast(const char* ip, uint32_t port) const {
        return vtbl()->set_broadcast(x_self(), ip, port);
    }
    // Receives the group's datagrams for port; ip chooses the interface.
    bool join_multicast(const char* ip, uint16_t port, const char* group) const {
        return vtbl()->join_multicast(x_self(), ip, port, group);
    }
    bool leave_multicast(const char* group) const {
        return vtbl()->leave_multicast(x_self(), group);
    }
    void open_udp(const char* ip, uint16_t port) const { vtbl()->open_udp(x_self(), ip, port); }
    // Pending receives report k_err_aborted; later sends k_err_udp_no_socket.
    void close_udp() const { vtbl()->close_udp(x_self()); }

    callback_m* hook_on_send(callback_m* hook) const {
        return vtbl()->hook_on_send(x_self(), hook);
    }
    callback_m* hook_on_recv(callback_m* hook) const {
        return vtbl()->hook_on_recv(x_self(), hook);
    }
};
