/*
 * Opens a datagram socket bound for plain use, for broadcast or for a multicast membership, sends
 * to a host resolved per call, and receives with the sender's address as text. Every path that
 * opens a socket goes through i_make_socket, which drops the old socket first, so a failed open
 * leaves the object with none. Asynchronous operations bind a completion to the object's strand;
 * it holds a reference to the object and the per-call report, and on completion the per-call
 * report is used when present, otherwise the installed hook. A receive report is handed a
 * duplicated sender text.
 */
#include "bas/net/udp_socket.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <memory>
#include <string>

#include "bas/mem.h"
#include "bas/net/name_lookup.h"
#include "bas/net/net_error.h"

namespace {

using boost::asio::ip::address;
using boost::asio::ip::udp;

// The text a failed receive reports: its sender endpoint was never filled.
constexpr const char* k_unfilled_sender = "0.0.0.0";

// Pairs with mem_create_object in recv_from, so the endpoint is freed by the same allocator that
// made it.
struct endpoint_deleter_t {
    void operator()(udp::endpoint* p) const { mem_delete_object(p); }
};
using endpoint_holder_t = std::unique_ptr<udp::endpoint, endpoint_deleter_t>;

// The retained reference keeps the object alive until the send completes; done may be empty, and
// i_on_sent then reports to the send hook.
struct send_completion_t {
    retained<udp_socket_t*> self;
    udp_socket_t::send_report_t done;

    void operator()(const boost::system::error_code& ec, std::size_t bytes) {
        self.get()->i_on_sent(done, ec, bytes);
    }
};

// The sender endpoint lives on the heap so its address stays fixed while Asio fills it, even
// though this completion is moved into the binder after the receive has taken a reference to it.
struct recv_completion_t {
    retained<udp_socket_t*> self;
    endpoint_holder_t sender;
    udp_socket_t::recv_report_t done;

    void operator()(const boost::system::error_code& ec, std::size_t bytes) {
        self.get()->i_on_received(done, sender.get(), ec, bytes);
    }
};

// A local address as given: numeric, or the IPv4 any address for null.
bool parse_local(const char* ip, address& out) {
    // A null address binds the IPv4 any address.
    if (!ip) {
        out = boost::asio::ip::address_v4::any();
        return true;
    }
    boost::system::error_code ec;
    // Numeric parsing only; no name lookup happens here.
    out = boost::asio::ip::make_address(ip, ec);
    return !ec;
}

// The bound any address takes the group's family, so an IPv6 group binds the IPv6 any address.
address any_of_family(const address& a) {
    if (a.is_v6()) return boost::asio::ip::address_v6::any();
    return boost::asio::ip::address_v4::any();
}

}  // namespace

void udp_socket_t::open_udp(const char* ip, uint16_t port) {
    address local;
    // A bad address also drops any socket already open.
    if (!parse_local(ip, local)) {
        socket_.reset();
        return;
    }
    i_make_socket(udp::endpoint(local, port), true, false);
}

bool udp_socket_t::set_broadcast(const char* ip, uint32_t port) {
    address local;
    if (!parse_local(ip, local)) {
        socket_.reset();
        return false;
    }
    // The port is cut to 16 bits: 65537 binds port 1.
    return i_make_socket(udp::endpoint(local, static_cast<uint16_t>(port & 0xFFFF)), false, true);
}

bool udp_socket_t::join_multicast(const char* ip, uint16_t port, const char* group) {
    address local;
    address g;
    boost::system::error_code ec;
    if (group) g = boost::asio::ip::make_address(group, ec);
    // local.to_v4() below needs an IPv4 local address when the group is IPv4, so that mix is
    // refused with the other bad inputs.
    if (!parse_local(ip, local) || !group || ec || !g.is_multicast() ||
        (g.is_v4() && !local.is_v4())) {
        socket_.reset();
        return false;
    }
    // A socket bound to a unicast address never receives group datagrams on
    // Linux: the group's port is bound on the any address, and the local
    // address only chooses the interface of the membership.
    if (!i_make_socket(udp::endpoint(any_of_family(g), port), true, false)) return false;
    // An IPv4 membership names its interface by the local address; the IPv6 join names no
    // interface.
    if (g.is_v4())
        socket_->set_option(boost::asio::ip::multicast::join_group(g.to_v4(), local.to_v4()), ec);
    else
        socket_->set_option(boost::asio::ip::multicast::join_group(g.to_v6()), ec);
    if (ec) {
        socket_.reset();
        return false;
    }
    // Kept so leave_multicast leaves on the same interface it joined.
    multicast_if_ = local;
    return true;
}

bool udp_socket_t::leave_multicast(const char* group) {
    if (!socket_ || !socket_->is_open() || !group) return false;
    boost::system::error_code ec;
    const address g = boost::asio::ip::make_address(group, ec);
    if (ec || !g.is_multicast()) return false;
    if (g.is_v4()) {
        // When the stored interface is not IPv4, the IPv4 any address is used instead.
        const auto nic =
            multicast_if_.is_v4() ? multicast_if_.to_v4() : boost::asio::ip::address_v4::any();
        socket_->set_option(boost::asio::ip::multicast::leave_group(g.to_v4(), nic), ec);
    } else {
        socket_->set_option(boost::asio::ip::multicast::leave_group(g.to_v6()), ec);
    }
    return !ec;
}

// The socket object stays allocated; afterwards send_to sees it closed and reports
// k_err_udp_no_socket.
void udp_socket_t::close_udp() {
    boost::system::error_code ignored;
    if (socket_) socket_->close(ignored);
}

void udp_socket_t::send_to(const char* host, uint16_t port, void* data, uint32_t size,
                           callback_m* done) {
    // An unresolved host is reported only to a per-call callback, never to the send hook, unlike
    // the missing socket below.
    const send_report_t report(done);
    address target;
    if (!net_resolve_host(host, target)) {
        if (report.get_handle()) report.emit(k_err_host_unresolved, 0);
        return;
    }
    if (!socket_ || !socket_->is_open()) {
        // Without a per-call callback the failure goes to the send hook.
        const send_report_t to(report.get_handle() ? report : send_hook_);
        to.emit(k_err_udp_no_socket, 0);
        return;
    }
    socket_->async_send_to(
        boost::asio::buffer(data, size), udp::endpoint(target, port),
        boost::asio::bind_executor(strand_svc(), send_completion_t{this, report}));
}

void udp_socket_t::recv_from(void* data, uint32_t size, callback_m* done) {
    // Allocated before the completion so that into stays valid after c is moved.
    endpoint_holder_t sender(mem_create_object<udp::endpoint>());
    udp::endpoint& into = *sender;
    recv_completion_t c{this, std::move(sender), recv_report_t(done)};
    // Posted to the strand so the report still arrives asynchronously, through the same completion
    // path as a failed receive.
    if (!socket_) {
        // Nothing to receive on: the one report still comes, as a failure.
        strand_svc().post(
            [c = std::move(c)]() mutable { c(boost::asio::error::bad_descriptor, 0); },
            std::allocator<void>());
        return;
    }
    socket_->async_receive_from(boost::asio::buffer(data, size), into,
                                boost::asio::bind_executor(strand_svc(), std::move(c)));
}

callback_m* udp_socket_t::hook_on_send(callback_m* hook) {
    send_hook_ = send_report_t(hook);
    return send_hook_;
}

callback_m* udp_socket_t::hook_on_recv(callback_m* hook) {
    recv_hook_ = recv_report_t(hook);
    return recv_hook_;
}

void udp_socket_t::i_on_sent(const send_report_t& done, const boost::system::error_code& ec,
                             std::size_t bytes) {
    // The per-call callback takes precedence over the hook.
    const send_report_t to(done.get_handle() ? done : send_hook_);
    to.emit(static_cast<unsigned int>(net_error_value(ec)), static_cast<unsigned int>(bytes));
}

void udp_socket_t::i_on_received(const recv_report_t& done, const udp::endpoint* sender,
                                 const boost::system::error_code& ec, std::size_t bytes) {
    const recv_report_t to(done.get_handle() ? done : recv_hook_);
    // Returning before mem_strdup keeps the text from being allocated when no one receives it.
    if (to.empty()) return;  // nobody would free the text
    const std::string from =
        ec || !sender ? std::string(k_unfilled_sender) : sender->address().to_string();
    to.emit(mem_strdup(from.c_str()), static_cast<unsigned int>(net_error_value(ec)),
            static_cast<unsigned int>(bytes));
}

bool udp_socket_t::i_make_socket(const udp::endpoint& local, bool reuse, bool broadcast) {
    // The interface of an earlier membership is cleared with the old socket.
    socket_.reset();  // deleting closes it; its pending receives report k_err_aborted
    multicast_if_ = address();
    // Built aside and assigned only when open, bind and every option succeed, so a failure leaves
    // socket_ empty.
    auto s = std::make_unique<datagram_socket_t>(strand_io_service(get_strand()));
    boost::system::error_code ec;
    s->open(local.protocol(), ec);
    // Address reuse only matters for the bind, so it is set before it.
    if (!ec && reuse) s->set_option(boost::asio::socket_base::reuse_address(true), ec);
    if (!ec) s->bind(local, ec);
    // Broadcast is enabled only after a successful bind.
    if (!ec && broadcast) s->set_option(boost::asio::socket_base::broadcast(true), ec);
    if (ec) return false;
    socket_ = std::move(s);
    return true;
}

bas::net_executor_t udp_socket_t::strand_svc() {
    return bas::net_executor_of(get_strand());
}

namespace {

// Static entries that cast the untyped object back to T and forward, giving the table plain
// function pointers.
template <class T>
struct _bio_binder_udp_socket_ {
    static T* self(void* obj) { return static_cast<T*>(obj); }
    static void send_to(void* obj, const char* host, uint16_t port, void* data, uint32_t size,
                        callback_m* done) {
        self(obj)->send_to(host, port, data, size, done);
    }
    static void recv_from(void* obj, void* data, uint32_t size, callback_m* done) {
        self(obj)->recv_from(data, size, done);
    }
    static bool set_broadcast(void* obj, const char* ip, uint32_t port) {
        return self(obj)->set_broadcast(ip, port);
    }
    static bool join_multicast(void* obj, const char* ip, uint16_t port, const char* group) {
        return self(obj)->join_multicast(ip, port, group);
    }
    static bool leave_multicast(void* obj, const char* group) {
        return self(obj)->leave_multicast(group);
    }
    static void open_udp(void* obj, const char* ip, uint16_t port) {
        self(obj)->open_udp(ip, port);
    }
    static void close_udp(void* obj) { self(obj)->close_udp(); }
    static callback_m* hook_on_send(void* obj, callback_m* h) { return self(obj)->hook_on_send(h); }
    static callback_m* hook_on_recv(void* obj, callback_m* h) { return self(obj)->hook_on_recv(h); }
};

active_class_record_t<udp_socket_vtbl_t> g_udp_socket_record;

}  // namespace

// Fills each entry of the class record's table, stamps its header with the class uid, adds the
// object and active-object tables, and returns the header.
vtbl_m* fill_udp_socket_tables() {
    using b = _bio_binder_udp_socket_<udp_socket_t>;
    udp_socket_vtbl_t& t = g_udp_socket_record.intf;
    vtbl_header_init(t.hdr, udp_socket_r::k_uid);
    t.send_to = &b::send_to;
    t.recv_from = &b::recv_from;
    t.set_broadcast = &b::set_broadcast;
    t.join_multicast = &b::join_multicast;
    t.leave_multicast = &b::leave_multicast;
    t.open_udp = &b::open_udp;
    t.close_udp = &b::close_udp;
    t.hook_on_send = &b::hook_on_send;
    t.hook_on_recv = &b::hook_on_recv;
    fill_object_table<udp_socket_t>(g_udp_socket_record);
    fill_active_object_table<udp_socket_t>(g_udp_socket_record);
    return &t.hdr;
}
