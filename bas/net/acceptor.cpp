/*
 * Listens on a TCP port and hands each accepted connection to the accept hook. One pending socket
 * object is kept; async_accept fills it on the acceptor's strand, and the completion hands it on,
 * replaces it with a fresh one and arms the next accept. Each start gets a new run number and stop
 * bumps it, so completions of an ended run do nothing. The listener exists only between
 * i_while_open and i_while_close, so start works only after open, and every use of it goes through
 * listener_lock_.
 */
#include "bas/net/acceptor.h"

#include <boost/asio/bind_executor.hpp>

#include "bas/net/name_lookup.h"
#include "bas/net/report_socket.h"
#include "bas/net/socket.h"

namespace {

using boost::asio::ip::tcp;

// The retained reference keeps the acceptor alive until the handler has run; run ties the
// completion to the start that armed it.
struct accept_completion_t {
    retained<acceptor_t*> self;
    uint64_t run;

    void operator()(const boost::system::error_code& ec) { self.get()->i_on_accepted(ec, run); }
};

// The listening address: numeric as given, a name through the lookup.
bool local_address(const char* host, boost::asio::ip::address& out) {
    boost::system::error_code ec;
    out = boost::asio::ip::make_address(host, ec);
    if (!ec) return true;
    // The text buffer holds k_address_text_size (46) bytes, the longest address text plus its
    // zero.
    char text[k_address_text_size] = {};
    if (!net_lookup(host, text, sizeof text)) return false;
    out = boost::asio::ip::make_address(text, ec);
    return !ec;
}

}  // namespace

// The acceptor owns one reference to the pending socket from construction on; the destructor drops
// it.
acceptor_t::acceptor_t() {
    pending_.x_new_instance();
}

acceptor_t::~acceptor_t() {
    pending_.release();
}

bool acceptor_t::start(const char* host, uint16_t port) {
    std::lock_guard<std::mutex> lock(listener_lock_);
    // Without a listener (before open, after close) there is nothing to bind, so start fails at
    // once.
    if (port == 0 || !listener_) return false;
    tcp::endpoint local(boost::asio::ip::address_v4::any(), port);
    if (host) {
        boost::asio::ip::address a;
        if (!local_address(host, a)) return false;
        local.address(a);
    }
    boost::system::error_code ec;
    listener_->open(local.protocol(), ec);
    // Address reuse is switched off, so bind fails while the port is still held by another socket.
    if (!ec) listener_->set_option(boost::asio::socket_base::reuse_address(false), ec);
    if (!ec) listener_->bind(local, ec);
    if (!ec) listener_->listen(k_accept_backlog, ec);
    if (ec) return false;  // left open, as it is: a further start fails until stop
    if (socket_t::from(pending_)->stream() && socket_t::from(pending_)->stream()->is_open()) {
        // A connection an earlier run accepted but never handed out.
        i_renew_pending();
    }
    // The increment gives this start its own run number. Example: a stop left run_ at 3; this
    // start makes it 4, so a late completion tagged 3 returns without handing out or re-arming.
    i_accept_next_locked(++run_);
    return true;
}

void acceptor_t::stop() {
    std::lock_guard<std::mutex> lock(listener_lock_);
    // Bumped even without a listener, so no completion already armed can continue the loop.
    ++run_;
    if (!listener_) return;
    boost::system::error_code ignored;
    // Cancel makes the pending accept complete with operation_aborted, whose error ends the loop
    // in i_on_accepted.
    listener_->cancel(ignored);
    listener_->close(ignored);
}

callback_m* acceptor_t::hook_on_accept(callback_m* hook) {
    // The stored hook is returned in its interface form.
    accept_hook_ = hook_t(hook);
    return accept_hook_;
}

void acceptor_t::i_while_open() {
    std::lock_guard<std::mutex> lock(listener_lock_);
    // Made unopened on the strand's io service; start opens, binds and listens on it.
    listener_ = std::make_unique<tcp::acceptor>(strand_io_service(get_strand()));
}

void acceptor_t::i_while_close() {
    // Stopping first cancels the pending accept before the listener is destroyed.
    stop();
    std::lock_guard<std::mutex> lock(listener_lock_);
    listener_.reset();
}

void acceptor_t::i_on_accepted(const boost::system::error_code& ec, uint64_t run) {
    if (ec || run != run_) return;  // the loop ends: stopped, or the listener failed
    // The hook may run later on its own strand: the accepted socket stays
    // held until then, after the acceptor has let go of it.
    retained<socket_r> accepted(pending_);
    // The pending socket is replaced before the hand-over so the next accept has a fresh socket;
    // accepted keeps the old one alive.
    i_renew_pending();
    bas::emit_holding_socket(accept_hook_, accepted);
    // The locking overload is used because a stop may have run since the completion;
    // i_accept_next_locked checks for that.
    i_accept_next(run);
}

void acceptor_t::i_renew_pending() {
    // Drops the acceptor's one reference, then gives the emptied reference a new instance.
    pending_.release();
    pending_ = socket_r();
    pending_.x_new_instance();
}

void acceptor_t::i_accept_next(uint64_t run) {
    std::lock_guard<std::mutex> lock(listener_lock_);
    i_accept_next_locked(run);
}

void acceptor_t::i_accept_next_locked(uint64_t run) {
    // A stop between the completion and this re-arm ended the loop.
    if (!listener_ || run != run_) return;
    // Accepts into the pending socket's native socket; the completion runs on the acceptor's
    // strand, in order with its other work.
    listener_->async_accept(
        socket_t::from(pending_)->get_sock(),
        boost::asio::bind_executor(strand_svc(), accept_completion_t{this, run}));
}

bas::net_executor_t acceptor_t::strand_svc() {
    return bas::net_executor_of(get_strand());
}

namespace {

template <class T>
struct _bio_binder_acceptor_ {
    static bool start(void* obj, const char* host, uint16_t port) {
        return static_cast<T*>(obj)->start(host, port);
    }
    static void stop(void* obj) { static_cast<T*>(obj)->stop(); }
    static callback_m* hook_on_accept(void* obj, callback_m* h) {
        return static_cast<T*>(obj)->hook_on_accept(h);
    }
};

active_class_record_t<acceptor_vtbl_t> g_acceptor_record;

}  // namespace

// Fills the header, the three entries, the object table and the active-object table;
// register_net_classes registers the result.
vtbl_m* fill_acceptor_tables() {
    acceptor_vtbl_t& t = g_acceptor_record.intf;
    vtbl_header_init(t.hdr, k_uid_acceptor);
    t.start = &_bio_binder_acceptor_<acceptor_t>::start;
    t.stop = &_bio_binder_acceptor_<acceptor_t>::stop;
    t.hook_on_accept = &_bio_binder_acceptor_<acceptor_t>::hook_on_accept;
    fill_object_table<acceptor_t>(g_acceptor_record);
    fill_active_object_table<acceptor_t>(g_acceptor_record);
    return &t.hdr;
}
