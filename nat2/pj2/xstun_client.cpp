/*
 * Runs one boost::asio event loop on a thread named "event_thread" and carries the traversal
 * code's shared state: the result callback, the count of running traversal threads, the set of
 * live sessions and the UPnP mapper. post and call move work onto the loop, and report,
 * report_later and report_inbound deliver each session's outcome on that thread. The destructor
 * relies on a fixed order: the mapper is dropped first, then it waits until every traversal has
 * ended, then the loop closes the remaining sessions and stops, and finally the completions those
 * closes produced are drained. xstun_client_create builds the client and then the UPnP mapping,
 * returning null if either fails.
 */
#include "nat2/pj2/xstun_client.h"

#include <pthread.h>
#include <unistd.h>

#include <future>

#include "nat2/pj2/session_connecter.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/upnp.h"

namespace {
const char k_sender[] = "xstun_client";
}  // namespace

// The work guard is a member built before the thread starts, so io_.run() keeps sleeping in the
// loop and does not return while the queue is still empty.
xstun_client::xstun_client(xstun_result_fn on_result, void* user_data)
    : work_(boost::asio::make_work_guard(io_)), on_result_(on_result), user_data_(user_data) {
    // No polling: the thread sleeps in the loop until a socket or timer is ready.
    event_thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "event_thread");
        io_.run();
    });
    event_id_ = event_thread_.get_id();
}

// The mapper is dropped first because it reports inbound connections through this client; the wait
// that follows keeps the loop and the session set alive until every traversal thread has called
// traversal_end.
xstun_client::~xstun_client() {
    upnp_.reset();
    {
        std::unique_lock<std::mutex> hold(trav_lock_);
        trav_done_.wait(hold, [this] { return traversals_ == 0; });
    }
    // When the last owner goes away inside a completion, joining would make the thread wait on
    // itself. The loop is only stopped and the thread detached, and the open sessions are not
    // closed.
    if (in_event_thread()) {
        // Ending the process from a completion: the loop cannot wait for itself.
        io_.stop();
        event_thread_.detach();
        return;
    }
    // Sessions are closed on the loop itself, so their sockets and timers are touched only by the
    // event thread; the loop is stopped in the same handler.
    post([this] {
        i_close_all();
        io_.stop();
    });
    event_thread_.join();
    // Completions of the sockets and timers just closed release their sessions.
    io_.restart();
    io_.poll();
}

// The set is copied under the lock and then walked without it, so calls that change the set, such
// as session_remove, neither wait on the lock nor change the set while it is being walked.
// Sessions not owned by themselves only lose their link and timers; their owners still release
// them.
void xstun_client::i_close_all() {
    std::set<connecter*> open;
    {
        std::lock_guard<std::mutex> hold(sessions_lock_);
        open = sessions_;
    }
    for (connecter* c : open) {
        if (c->self_owned) {
            // Nobody else would give its reference back.
            connecter_destroy(c);
            continue;
        }
        connecter_close_link(c);
        connecter_disarm_timer(c);
        connecter_disarm_limit(c);
    }
}

// On the event thread f runs at once, because posting it and then waiting would block the very
// thread that has to run it. Elsewhere f and the promise can be captured by reference, since this
// frame waits in get() until the handler has set the value.
int xstun_client::call(std::function<int()> f) {
    if (in_event_thread()) return f();
    std::promise<int> done;
    std::future<int> result = done.get_future();
    post([&f, &done] { done.set_value(f()); });
    return result.get();
}

// The reported flag makes the callback fire at most once per session. A later report, a missing
// session or a missing callback closes the descriptor instead: for example, a second report of a
// session with fd 12 closes 12 and calls nothing.
void xstun_client::report(connecter* session, int fd, trav_status_t status) {
    if (!session || session->reported || !on_result_) {
        if (fd >= 0) ::close(fd);
        return;
    }
    session->reported = true;
    on_result_(session, fd, status, user_data_);
}

// The retained holder keeps the session alive until the posted handler has reported it, even if
// the thread that posted it lets go first.
void xstun_client::report_later(retained<connecter*> session, int fd, trav_status_t status) {
    post([this, held = std::move(session), fd, status] { report(held.get(), fd, status); });
}

// Unlike report, this does not check the reported flag and never closes fd, since the mapper
// closes it after the call returns. It still sets the flag, so a later report of the same session
// closes its descriptor instead of reporting.
void xstun_client::report_inbound(connecter* session, int fd) {
    if (!session || !on_result_) return;
    session->reported = true;
    on_result_(session, fd, trav_status_upnp_inbound, user_data_);
}

void xstun_client::traversal_begin() {
    std::lock_guard<std::mutex> hold(trav_lock_);
    ++traversals_;
}

// notify_all wakes the destructor, which checks again for a count of zero under the same lock.
void xstun_client::traversal_end() {
    std::lock_guard<std::mutex> hold(trav_lock_);
    --traversals_;
    trav_done_.notify_all();
}

void xstun_client::session_add(connecter* session) {
    std::lock_guard<std::mutex> hold(sessions_lock_);
    sessions_.insert(session);
}

void xstun_client::session_remove(connecter* session) {
    std::lock_guard<std::mutex> hold(sessions_lock_);
    sessions_.erase(session);
}

void xstun_client::set_upnp(std::unique_ptr<upnp_mapper_t> mapper) {
    upnp_ = std::move(mapper);
}

// A thread that cannot start makes the constructor throw; that is logged and turned into null. If
// the UPnP setup fails, the client built so far is destroyed through its full destructor before
// null is returned.
std::unique_ptr<xstun_client> xstun_client_create(xstun_result_fn on_result, void* user_data,
                                                  bool upnp) {
    std::unique_ptr<xstun_client> client;
    try {
        client = std::make_unique<xstun_client>(on_result, user_data);
    } catch (const std::exception& e) {
        trav_log(1, k_sender, "event_thread: %s", e.what());
        return nullptr;
    }
    if (upnp_start(client.get(), upnp) != 0) return nullptr;
    return client;
}
