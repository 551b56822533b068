#pragma once
// The acceptor ("uid.impl.bas.net.acceptor"): listens on a TCP port and hands
// every accepted connection, as a socket object, to its accept hook
// (bas::callback<void(socket_r)>). The socket reaches the hook without a
// reference of its own: a hook that keeps it retains it, otherwise it is
// deleted, closing the connection, once the hook has run. There is no client
// reference kind; the table is reached through the registry.

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <memory>
#include <mutex>

#include "bas/active_object.h"
#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bas/net/strand_executor.h"

struct acceptor_vtbl_t {
    vtbl_m hdr;
    bool (*start)(void* obj, const char* host, uint16_t port);
    void (*stop)(void* obj);
    callback_m* (*hook_on_accept)(void* obj, callback_m* hook);
};

inline constexpr const char* k_uid_acceptor = "uid.impl.bas.net.acceptor";

// Connections the system queues for the listener before they are accepted.
inline constexpr int k_accept_backlog = 128;

class acceptor_t : public bas::active_object_tt<acceptor_t> {
public:
    using hook_t = bas::callback<void(socket_r)>;

    acceptor_t();
    ~acceptor_t();

    // Binds and listens on host:port (host null: every IPv4 address) and
    // keeps one accept pending. False for port 0 and on any failure; open
    // comes first.
    bool start(const char* host, uint16_t port);
    // Ends the accept loop: the pending accept is cancelled and reports
    // nothing, and the listener is closed.
    void stop();
    callback_m* hook_on_accept(callback_m* hook);

    // Active-object steps: open makes a new, unopened listener; close stops
    // and deletes it on the strand.
    void i_while_open();
    void i_while_close();

    // The listener or null; for tests.
    boost::asio::ip::tcp::acceptor* listener() const { return listener_.get(); }

    // The accept completion, on the acceptor's strand; run is the start it
    // belongs to.
    void i_on_accepted(const boost::system::error_code& ec, uint64_t run);

private:
    // Lets go of the pending socket and makes the next one to accept into.
    void i_renew_pending();
    // Arms the next accept unless run has ended; the caller holds
    // listener_lock_.
    void i_accept_next_locked(uint64_t run);
    void i_accept_next(uint64_t run);
    bas::net_executor_t strand_svc();

    hook_t accept_hook_;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> listener_;
    // start and stop come from the caller's thread while the accept loop
    // re-arms on the strand; an Asio acceptor is not safe for concurrent
    // use, so every use of the listener after open holds this lock.
    std::mutex listener_lock_;
    socket_r pending_;  // the next connection is accepted into it; one reference held
    // Counts starts and stops. A completion of an earlier run (a connection
    // accepted just before stop) hands nothing out and starts no accept, so
    // a stop and a new start never leave two accept loops behind.
    std::atomic<uint64_t> run_{0};
};

vtbl_m* fill_acceptor_tables();
