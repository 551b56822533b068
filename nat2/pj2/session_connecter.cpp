/*
 * Implements the counted TCP session of the traversal client. It opens and binds the link socket
 * and starts a non-blocking connect. It sends queued fixed-size messages one at a time, reads into
 * a buffer that keeps partial messages, and runs two timer slots. Every asynchronous completion
 * captures a retained reference and a generation number (link_gen, or the slot's gen); closing the
 * link or re-arming a timer bumps that number, so older completions return without touching the
 * session. Destruction sets destroyed, closes link and timers, removes the session from its client
 * and drops the creation reference, moving to the event thread when called elsewhere.
 */
#include "nat2/pj2/session_connecter.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstring>

#include "bas/errors.h"
#include "bas/retained.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/trv_sock.h"
#include "nat2/pj2/xstun_client.h"

namespace {

const char k_sender[] = "connecter";
constexpr int k_log_level = 3;
constexpr int k_progress_level = 2;
// peer_sn holds k_xstun_sn_max bytes; copying at most one fewer into the zeroed array always
// leaves a terminating zero.
constexpr size_t k_peer_sn_text_max = k_xstun_sn_max - 1;
// target holds 46 bytes, so at most 45 copied characters keep the last byte zero.
constexpr size_t k_target_text_max = 45;

using tcp = boost::asio::ip::tcp;

// Opens the link's socket with SO_REUSEADDR, SO_REUSEPORT and TCP_NODELAY
// and binds it: to local when given, otherwise to a port the system picks
// among those nobody else holds. A port picked by connect could be shared
// with other sockets' TIME_WAIT remnants, which would then refuse the next
// link and the race their bind to the same port.
bool open_link(connecter* c, const sockaddr_in* local) {
    boost::system::error_code ec;
    c->sock.open(tcp::v4(), ec);
    if (ec) {
        trav_log(k_log_level, k_sender, "%-4d: func pj_sock_socket err %s", __LINE__,
                 ec.message().c_str());
        return false;
    }
    const int fd = c->sock.native_handle();
    // A failure to set the reuse options is only logged; the bind is still tried.
    if (sock_set_reuse(fd) != 0)
        trav_log(k_log_level, k_sender, "%-4d: func pj_sock_setsockopt err:%s ", __LINE__,
                 std::strerror(errno));
    sock_set_nodelay(fd, 1);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    const sockaddr_in* at = local ? local : &any;
    // On a failed bind the socket is closed, so the session has no link and connecter_new releases
    // it.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(at), sizeof *at) != 0) {
        trav_log(k_log_level, k_sender, "%-4d: func pj_sock_bind err:%s ", __LINE__,
                 std::strerror(errno));
        c->sock.close(ec);
        return false;
    }
    // Non-blocking mode makes the raw ::connect in connecter_start return EINPROGRESS instead of
    // waiting.
    c->sock.non_blocking(true, ec);
    return true;
}

// Only one write is ever in flight: connecter_send starts one only when the queue goes from empty
// to one entry, and each successful completion starts the next. The entry stays at the front until
// its write completes; deque push_back keeps references valid, so the buffer stays valid while
// later messages are queued.
void i_send_next(connecter* c) {
    retained<connecter*> hold(c);
    const uint64_t gen = c->link_gen;
    boost::asio::async_write(
        c->sock, boost::asio::buffer(&c->send_queue.front().msg, sizeof(xstun_msg)),
        [hold, gen](const boost::system::error_code& ec, std::size_t) {
            connecter* c = hold.get();
            // A destroyed session or a closed or replaced link (which bumps link_gen and clears
            // the queue) drops the result without calling on_failed.
            if (c->destroyed || gen != c->link_gen || c->send_queue.empty()) return;
            // The callback is copied out because pop_front destroys the entry; after an error no
            // further queued message is started here.
            const connecter_send_failed_fn failed = c->send_queue.front().on_failed;
            c->send_queue.pop_front();
            if (ec) {
                if (failed) failed(c, ec.value());
                return;
            }
            if (!c->send_queue.empty()) i_send_next(c);
        });
}

void i_read(connecter* c) {
    // If the callback kept every byte and filled the buffer, the held bytes are discarded so the
    // next read has room.
    if (c->rbuf.space() == 0) c->rbuf.reset();
    retained<connecter*> hold(c);
    const uint64_t gen = c->link_gen;
    c->sock.async_read_some(
        boost::asio::buffer(c->rbuf.tail(), c->rbuf.space()),
        [hold, gen](const boost::system::error_code& ec, std::size_t n) {
            connecter* c = hold.get();
            // Closing the socket completes the read with operation_aborted, which is not reported.
            if (c->destroyed || gen != c->link_gen || ec == boost::asio::error::operation_aborted)
                return;
            if (ec) {
                // EOF becomes k_err_eof and other errors pass their value; the callback gets no
                // data and its keep value is ignored.
                const int status = ec == boost::asio::error::eof ? k_err_eof : ec.value();
                size_t keep = 0;
                c->callbacks.on_data_read(c, nullptr, 0, status, &keep);
                return;
            }
            bool go_on = true;
            // The callback sees the held remainder followed by the n new bytes and sets how many
            // trailing bytes to keep; returning false stops reading.
            c->rbuf.commit(n, [c, &go_on](const uint8_t* data, size_t size, size_t* keep) {
                go_on = c->callbacks.on_data_read(c, data, size, 0, keep);
            });
            if (gen != c->link_gen) {
                // The callback replaced the link: its bytes are not the new one's.
                c->rbuf.reset();
                return;
            }
            // Reading goes on only while the callback asks for it and has not destroyed the
            // session.
            if (go_on && !c->destroyed) i_read(c);
        });
}

// The slot is passed as a pointer-to-member so the completion reaches it through the retained
// session. Bumping gen before expires_after voids an older wait even if its success was already
// queued: arm gives gen 1, re-arm gives gen 2, and the first handler sees 1 != 2 and returns.
void i_arm(connecter* c, connecter_timer_slot connecter::*slot, std::chrono::milliseconds after,
           connecter_timer_fn fn) {
    connecter_timer_slot& t = c->*slot;
    const uint64_t gen = ++t.gen;
    t.fn = fn;
    t.timer.expires_after(after);
    retained<connecter*> hold(c);
    t.timer.async_wait([hold, slot, gen](const boost::system::error_code& ec) {
        connecter* c = hold.get();
        const connecter_timer_slot& t = c->*slot;
        if (ec || c->destroyed || gen != t.gen || !t.fn) return;
        t.fn(c);
    });
}

// The gen bump covers a completion queued before cancel could abort it.
void i_disarm(connecter_timer_slot& t) {
    ++t.gen;
    t.timer.cancel();
}

void i_destroy(connecter* c) {
    // The flag makes repeated calls harmless and every pending completion checks it; release drops
    // the creation reference, while retained references of pending completions keep the object
    // until they run.
    if (c->destroyed) return;
    c->destroyed = true;
    connecter_close_link(c);
    connecter_disarm_timer(c);
    connecter_disarm_limit(c);
    if (c->client) c->client->session_remove(c);
    c->client = nullptr;
    c->release();
}

}  // namespace

// Splits wall-clock milliseconds into whole seconds and the remainder: 12345 ms gives {12, 345}.
trav_time_t trav_time_now() {
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return {ms / 1000, ms % 1000};
}

// The inverse of the split: {12, 345} gives 12345.
int64_t trav_time_ms(const trav_time_t& t) {
    return t.sec * 1000 + t.msec;
}

connecter::connecter(xstun_client* owner_client, const char* session_name)
    : sock(owner_client->io()),
      server_addr(),
      local_addr(),
      mapped_addr(),
      client(owner_client),
      type(SOCK_STREAM),
      timer(owner_client->io()),
      limit(owner_client->io()),
      peer_sn(),
      own(),
      remote(),
      first_mapped(),
      predict_flag(0),
      connect_start(),
      connect_complete(),
      time_offset_ms(0),
      time_path_ms(0),
      target(),
      target_port(0),
      policy(0),
      owner(nullptr),
      callbacks(),
      link_gen(0),
      reported(false),
      self_owned(false),
      destroyed(false) {
    // The name is zero-filled and at most 15 characters are copied, so it stays terminated.
    std::memset(name, 0, sizeof name);
    std::strncpy(name, session_name ? session_name : "", sizeof name - 1);
}

connecter::~connecter() = default;

connecter* connecter_new(xstun_client* client, const char* name, const sockaddr_in* server,
                         const sockaddr_in* local, int type, const connecter_callbacks* cbs) {
    // Null client or server returns null before anything is allocated.
    if (!client || !server) return nullptr;
    connecter* c = mem_create_object<connecter>(client, name);
    trav_log(k_progress_level, k_sender, "connecter_new \n");
    // The socket is opened and bound before the server address is stored; on failure the creation
    // reference is released, and the session is registered with the client only on success.
    if (!open_link(c, local)) {
        c->release();
        return nullptr;
    }
    c->server_addr = *server;
    c->type = type;
    if (cbs) c->callbacks = *cbs;
    client->session_add(c);
    return c;
}

connecter* connecter_new_inbound(xstun_client* client, const uint8_t* sn, size_t size) {
    if (!client) return nullptr;
    connecter* c = mem_create_object<connecter>(client, "con_upnp");
    // At most sizeof peer_sn bytes of the serial are copied; no socket is opened.
    if (sn) std::memcpy(c->peer_sn, sn, std::min(size, sizeof c->peer_sn));
    client->session_add(c);
    return c;
}

int connecter_start(connecter* c) {
    // EBADF when there is no open link.
    if (!c || !c->sock.is_open()) return EBADF;
    c->connect_start = trav_time_now();
    const int fd = c->sock.native_handle();
    // EINPROGRESS counts as started, because the socket is non-blocking.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&c->server_addr), sizeof c->server_addr) !=
            0 &&
        errno != EINPROGRESS) {
        const int err = errno;
        trav_log(k_log_level, k_sender, "%-4d: func pj_sock_getsockname err %s", __LINE__,
                 std::strerror(err));
        return err;
    }
    socklen_t len = sizeof c->local_addr;
    // getsockname records the port actually bound, even when open_link let the system pick it;
    // connecter_open_predict_socket later binds to this address.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&c->local_addr), &len) != 0) {
        const int err = errno;
        trav_log(k_log_level, k_sender, "%-4d: func pj_sock_getsockname err %s", __LINE__,
                 std::strerror(err));
        return err;
    }
    retained<connecter*> hold(c);
    const uint64_t gen = c->link_gen;
    // Writability signals that the connect has finished; SO_ERROR then gives its result (0 on
    // success, otherwise the errno of the failure), or the errno of getsockopt itself if that call
    // fails.
    c->sock.async_wait(tcp::socket::wait_write, [hold, gen](const boost::system::error_code& ec) {
        connecter* c = hold.get();
        if (c->destroyed || gen != c->link_gen || ec == boost::asio::error::operation_aborted)
            return;
        int status = ec ? ec.value() : 0;
        if (!ec) {
            socklen_t size = sizeof status;
            if (::getsockopt(c->sock.native_handle(), SOL_SOCKET, SO_ERROR, &status, &size) != 0)
                status = errno;
        }
        if (c->callbacks.on_connect_complete) c->callbacks.on_connect_complete(c, status);
    });
    return 0;
}

int connecter_open_predict_socket(connecter* c, const connecter_callbacks* cbs) {
    // Closing first bumps link_gen so completions of the old socket are void; rebinding the same
    // local address relies on the reuse options open_link sets.
    connecter_close_link(c);
    if (!open_link(c, &c->local_addr)) return -1;
    if (cbs) c->callbacks = *cbs;
    if (connecter_start(c) != 0) {
        connecter_close_link(c);
        return -1;
    }
    return 0;
}

void connecter_close_link(connecter* c) {
    // The generation bump precedes the close so aborted or already-queued completions of this link
    // are dropped; queued messages are cleared without calling their on_failed.
    ++c->link_gen;
    boost::system::error_code ec;
    c->sock.close(ec);
    c->rbuf.reset();
    c->send_queue.clear();
}

void connecter_destroy(connecter* c) {
    if (!c) return;
    xstun_client* client = c->client;
    // Without a client, or on the event thread, destruction runs at once; otherwise the caller's
    // reference keeps the session alive until the posted i_destroy runs.
    if (!client || client->in_event_thread()) {
        i_destroy(c);
        return;
    }
    client->post([c] { i_destroy(c); });
}

void connecter_set_peer_sn(connecter* c, const char* sn) {
    std::memset(c->peer_sn, 0, sizeof c->peer_sn);
    // Zero-filled first, so a short serial leaves the rest of peer_sn zero.
    if (sn) std::memcpy(c->peer_sn, sn, strnlen(sn, k_peer_sn_text_max));
}

void connecter_set_user_data(connecter* c, void* owner) {
    c->owner = owner;
}

void* connecter_get_user_data(const connecter* c) {
    return c ? c->owner : nullptr;
}

void connecter_set_target(connecter* c, const char* text, uint16_t port, int32_t policy) {
    std::memset(c->target, 0, sizeof c->target);
    if (text) std::memcpy(c->target, text, strnlen(text, k_target_text_max));
    c->target_port = port;
    c->policy = policy;
}

int16_t connecter_get_own_predict_delta(const connecter* c) {
    return c->own.predict_delta;
}

int16_t connecter_get_remote_predict_delta(const connecter* c) {
    return c->remote.predict_delta;
}

void connecter_arm_timer(connecter* c, std::chrono::milliseconds after, connecter_timer_fn fn) {
    i_arm(c, &connecter::timer, after, fn);
}

void connecter_disarm_timer(connecter* c) {
    i_disarm(c->timer);
}

void connecter_arm_limit(connecter* c, std::chrono::milliseconds after, connecter_timer_fn fn) {
    i_arm(c, &connecter::limit, after, fn);
}

void connecter_disarm_limit(connecter* c) {
    i_disarm(c->limit);
}

int connecter_send(connecter* c, const xstun_msg* msg, connecter_send_failed_fn on_failed) {
    // The message is copied into the queue; a write starts only when the queue was empty.
    if (!c->sock.is_open() || !msg) return -1;
    c->send_queue.push_back({*msg, on_failed});
    if (c->send_queue.size() == 1) i_send_next(c);
    return 0;
}

int connecter_start_read(connecter* c) {
    // Reading needs an on_data_read callback to hand the bytes to.
    if (!c->sock.is_open() || !c->callbacks.on_data_read) return -1;
    i_read(c);
    return 0;
}

void connecter_report(connecter* c, int fd, trav_status_t status) {
    // With a client, the descriptor and status go to the client's report; without one, a valid
    // descriptor is closed here.
    if (c && c->client) {
        c->client->report(c, fd, status);
        return;
    }
    if (fd >= 0) ::close(fd);
}
