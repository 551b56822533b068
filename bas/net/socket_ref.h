#pragma once
// Client reference to the TCP socket object ("uid.impl.bas.net.socket").
//
// Completions report (error, bytes) to the callback given with the call or,
// when none was given, to the send or receive hook; every failed completion
// also reports (error) to the error hook. Callbacks passed here are expected
// as bas::callback<void(unsigned int, unsigned int)> for (error, bytes) and
// bas::callback<void(unsigned int)> for the error hook. Errors are 0, k_err_eof
// (peer closed), k_err_aborted (closed under a pending operation) or errno.
//
// Completions run on the object's strand. A callback bound to that strand is
// called there directly, after the operation's completion and never from
// inside another callback; one bound to another strand is queued there; one
// without a strand is called where the completion runs.

#include <cstdint>

#include "bas/callback_m.h"
#include "bas/net/address_text.h"
#include "bas/object_ref.h"
#include "bas/strand_ref.h"

class buffer;

struct socket_vtbl_t {
    vtbl_m hdr;
    void (*attach_socket)(void* obj, int fd);
    void (*close_socket)(void* obj);
    void (*get_peer_addr)(void* obj, char* text, uint16_t* port);
    void (*set_no_delay)(void* obj, bool on);
    void (*set_send_buffer_size)(void* obj, uint32_t bytes);
    void (*set_send_low_watermark)(void* obj, uint32_t bytes);
    uint32_t (*write)(void* obj, void* data, uint32_t size);
    uint32_t (*write_buffer)(void* obj, buffer* buf);
    uint32_t (*read)(void* obj, void* data, uint32_t size);
    uint32_t (*read_buffer)(void* obj, buffer* buf);
    uint32_t (*read_some)(void* obj, void* data, uint32_t size);
    void (*send)(void* obj, void* data, uint32_t size, callback_m* done);
    void (*send_buffer)(void* obj, buffer* buf, callback_m* done);
    void (*recv)(void* obj, void* data, uint32_t size, callback_m* done);
    void (*recv_some)(void* obj, void* data, uint32_t size, callback_m* done);
    callback_m* (*hook_on_send)(void* obj, callback_m* hook);
    callback_m* (*hook_on_recv)(void* obj, callback_m* hook);
    callback_m* (*hook_on_error)(void* obj, callback_m* hook);
};

class socket_r : public object_ix_ex<socket_r, socket_vtbl_t, registry_wait::yes>,
                 public active_object_ix<socket_r> {
public:
    static constexpr const char* k_uid = "uid.impl.bas.net.socket";
    using object_ix_ex::object_ix_ex;

    static const socket_vtbl_t* socket_vtbl() { return vtbl(); }

    // Takes over a connected descriptor, unless the object already has a
    // stream (then the caller keeps fd).
    void attach_socket(int fd) const { vtbl()->attach_socket(x_self(), fd); }
    // Shuts the stream down and closes it; pending operations report
    // k_err_aborted.
    void close_socket() const { vtbl()->close_socket(x_self()); }
    // text must hold k_address_text_size bytes; "0.0.0.0" and port 0
    // when there is no connected peer. port may be null.
    void get_peer_addr(char* text, uint16_t* port) const {
        vtbl()->get_peer_addr(x_self(), text, port);
    }
    void set_no_delay(bool on) const { vtbl()->set_no_delay(x_self(), on); }
    void set_send_buffer_size(uint32_t bytes) const {
        vtbl()->set_send_buffer_size(x_self(), bytes);
    }
    void set_send_low_watermark(uint32_t bytes) const {
        vtbl()->set_send_low_watermark(x_self(), bytes);
    }

    // Blocking calls on the caller's thread, without time-out; the count is
    // short when an error or the end of the stream stopped them.
    uint32_t write(void* data, uint32_t size) const { return vtbl()->write(x_self(), data, size); }
    uint32_t write_buffer(buffer* buf) const { return vtbl()->write_buffer(x_self(), buf); }
    uint32_t read(void* data, uint32_t size) const { return vtbl()->read(x_self(), data, size); }
    uint32_t read_buffer(buffer* buf) const { return vtbl()->read_buffer(x_self(), buf); }
    uint32_t read_some(void* data, uint32_t size) const {
        return vtbl()->read_some(x_self(), data, size);
    }

    // Asynchronous; data stays valid and unchanged until the report.
    void send(void* data, uint32_t size, callback_m* done) const {
        vtbl()->send(x_self(), data, size, done);
    }
    // The chain is held until the report and sent without copying.
    void send_buffer(buffer* buf, callback_m* done) const {
        vtbl()->send_buffer(x_self(), buf, done);
    }
    // Exactly size bytes.
    void recv(void* data, uint32_t size, callback_m* done) const {
        vtbl()->recv(x_self(), data, size, done);
    }
    // At least 1, at most size bytes.
    void recv_some(void* data, uint32_t size, callback_m* done) const {
        vtbl()->recv_some(x_self(), data, size, done);
    }

    // Install a hook (null empties it); return the block now held, without a
    // reference for the caller.
    callback_m* hook_on_send(callback_m* hook) const {
        return vtbl()->hook_on_send(x_self(), hook);
    }
    callback_m* hook_on_recv(callback_m* hook) const {
        return vtbl()->hook_on_recv(x_self(), hook);
    }
    callback_m* hook_on_error(callback_m* hook) const {
        return vtbl()->hook_on_error(x_self(), hook);
    }
};
