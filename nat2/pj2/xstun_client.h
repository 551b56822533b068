#pragma once
// The traversal client: one event loop whose thread, "event_thread", runs
// every socket and timer completion of the traversal code, the result
// callback that every session reports through, and the UPnP mapping. The
// NAT-traversal object creates one for the process; tests make their own.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "bas/retained.h"
#include "nat2/pj2/trav_status.h"

struct connecter;
class upnp_mapper_t;

// The outcome of a session: a connected descriptor (status 0) that the callee
// now owns, or -1 and a failure status. Runs on the event thread.
using xstun_result_fn = void (*)(connecter* session, int fd, trav_status_t status, void* user_data);

class xstun_client {
public:
    xstun_client(xstun_result_fn on_result, void* user_data);
    // Stops the UPnP mapping, waits for running traversals, closes every
    // session still open and ends the event thread.
    ~xstun_client();
    xstun_client(const xstun_client&) = delete;
    xstun_client& operator=(const xstun_client&) = delete;

    boost::asio::io_context& io() { return io_; }
    bool in_event_thread() const { return std::this_thread::get_id() == event_id_; }
    void* user_data() const { return user_data_; }
    std::recursive_mutex& lock() { return lock_; }

    template <class F>
    void post(F&& f) {
        boost::asio::post(io_, std::forward<F>(f));
    }
    // Runs f on the event thread (at once when already there) and returns its
    // result; the caller waits.
    int call(std::function<int()> f);

    // The result callback, once per session; a descriptor nobody takes is
    // closed. Event thread.
    void report(connecter* session, int fd, trav_status_t status);
    // The same from any other thread.
    void report_later(retained<connecter*> session, int fd, trav_status_t status);
    // An inbound connection on the UPnP-mapped port (status 7); the caller
    // keeps the descriptor. Event thread.
    void report_inbound(connecter* session, int fd);

    // Traversal threads end before the client does.
    void traversal_begin();
    void traversal_end();

    // Sessions not yet destroyed, closed when the client ends.
    void session_add(connecter* session);
    void session_remove(connecter* session);

    upnp_mapper_t* upnp() const { return upnp_.get(); }
    void set_upnp(std::unique_ptr<upnp_mapper_t> mapper);

private:
    void i_close_all();

    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::recursive_mutex lock_;
    xstun_result_fn on_result_;
    void* user_data_;
    std::mutex sessions_lock_;
    std::set<connecter*> sessions_;
    std::mutex trav_lock_;
    std::condition_variable trav_done_;
    int traversals_ = 0;
    std::unique_ptr<upnp_mapper_t> upnp_;
    std::thread event_thread_;
    std::thread::id event_id_;
};

// A new client with its event thread, and its UPnP mapping when upnp is true
// (and UPnP is not switched off); null when the thread cannot start.
std::unique_ptr<xstun_client> xstun_client_create(xstun_result_fn on_result, void* user_data,
                                                  bool upnp);
