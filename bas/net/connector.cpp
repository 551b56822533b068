/*
 * Connects socket objects to a host, either asynchronously with one report or blocking with a
 * return code. connect resolves the host on the calling thread, then starts async_connect whose
 * completion runs on the connector's strand. That completion carries the connector, the socket and
 * the report, so each attempt keeps its own state and several can run at once. On completion a
 * successful connection gets no-delay set, and the report is posted while the socket is still
 * held.
 */
#include "bas/net/connector.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cerrno>

#include "bas/net/name_lookup.h"
#include "bas/net/net_error.h"
#include "bas/net/report_socket.h"
#include "bas/net/socket.h"

namespace {

using boost::asio::ip::tcp;

// Holds a reference to the connector and one to the socket until the completion has run, plus the
// report to emit.
struct connect_completion_t {
    retained<connector_t*> self;
    retained<socket_r> socket;
    connector_t::report_t done;

    void operator()(const boost::system::error_code& ec) {
        self.get()->i_on_connected(socket, done, ec);
    }
};

}  // namespace

void connector_t::connect(socket_r& socket, const char* host, uint16_t port, callback_m* done) {
    // Every path below emits this report exactly once: the two early failures directly, the
    // started attempt from i_on_connected.
    const report_t report(done);
    boost::asio::ip::address target;
    // Resolution comes before the socket check, so an unresolvable host reports an empty socket
    // even when the caller passed one.
    if (!net_resolve_host(host, target)) {
        report.emit(k_err_host_unresolved, socket_r());
        return;
    }
    if (!socket) {
        // Nothing to connect: the one report still comes, as a failure.
        report.emit(EINVAL, socket);
        return;
    }
    // The attempt holds the socket until its report has run.
    retained<socket_r> held(socket);
    // The endpoint pairs the resolved address with port; the completion is bound to the
    // connector's strand.
    socket_t::from(socket)->get_sock().async_connect(
        tcp::endpoint(target, port),
        boost::asio::bind_executor(strand_svc(),
                                   connect_completion_t{this, std::move(held), report}));
}

int connector_t::connect_il(socket_r& socket, const char* host, uint16_t port) {
    boost::asio::ip::address target;
    if (!net_resolve_host(host, target, true)) return k_err_host_unresolved;
    if (!socket) return EINVAL;
    boost::system::error_code ec;
    socket_t::from(socket)->get_sock().connect(tcp::endpoint(target, port), ec);
    // 0 on success, the SDK's own codes for aborted or end of stream, otherwise the error value.
    return net_error_value(ec);
}

void connector_t::i_on_connected(const retained<socket_r>& socket, const report_t& done,
                                 const boost::system::error_code& ec) {
    // Example: closing the socket during the attempt yields operation_aborted, which becomes
    // k_err_aborted (89).
    const int error = net_error_value(ec);
    if (error == 0) {
        boost::system::error_code ignored;  // cannot fail the attempt
        // No-delay turns off Nagle's algorithm so small writes leave at once.
        socket_t::from(socket.get())->get_sock().set_option(tcp::no_delay(true), ignored);
    }
    // A failed attempt still reports its socket; the post holds it until the receiver has run.
    bas::emit_holding_socket(done, socket, error);
}

bas::net_executor_t connector_t::strand_svc() {
    return bas::net_executor_of(get_strand());
}

namespace {

template <class T>
struct _bio_binder_connector_ {
    static void connect(void* obj, socket_r& socket, const char* host, uint16_t port,
                        callback_m* done) {
        static_cast<T*>(obj)->connect(socket, host, port, done);
    }
    static int connect_il(void* obj, socket_r& socket, const char* host, uint16_t port) {
        return static_cast<T*>(obj)->connect_il(socket, host, port);
    }
};

active_class_record_t<connector_vtbl_t> g_connector_record;

}  // namespace

// Fills the header, both entries, the object table and the active-object table for registration.
vtbl_m* fill_connector_tables() {
    connector_vtbl_t& t = g_connector_record.intf;
    vtbl_header_init(t.hdr, connector_r::k_uid);
    t.connect = &_bio_binder_connector_<connector_t>::connect;
    t.connect_il = &_bio_binder_connector_<connector_t>::connect_il;
    fill_object_table<connector_t>(g_connector_record);
    fill_active_object_table<connector_t>(g_connector_record);
    return &t.hdr;
}
