/*
 * Keeps a port mapping on the gateway from a background thread and accepts peers that come in over
 * it. thread_proc discovers a gateway, opens a listener on a random local port, maps a random
 * external port to it, and checks the mapping periodically, publishing the external address and
 * port in globals that upnp_get_mapped_addr reads; a failure leads to a new discovery after a
 * wait, and stop wakes every wait through stop_cv_. Accepted connections are handled on the
 * client's io_context: each reads the peer's serial number once, within a time limit, and hands
 * socket and serial to the inbound callback. A global switch and each mapper's wanted flag decide
 * whether the thread runs.
 */
#include "nat2/pj2/upnp.h"

#include <pthread.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <cstring>

#include "nat2/nat_timeouts.h"
#include "nat2/pj2/session_connecter.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/xstun_client.h"

namespace {

const char k_sender[] = "upnp";
constexpr int k_log_level = 1;
const char k_proto[] = "TCP";
const char k_no_addr[] = "0.0.0.0";
const char k_no_port[] = "0";

// The mapped address as it is announced: at most 46 characters of address
// and 6 of port text, guarded by "upnp_lock".
constexpr size_t k_addr_text_max = 46;
constexpr size_t k_port_text_max = 6;
std::mutex g_upnp_lock;
// The buffers exceed the copy limits (78 > 46, 26 > 6), so copied text always ends in a zero.
char g_mapped_addr[78] = "0.0.0.0";
char g_mapped_port[26] = "0";

// The listener binds a random port of this range, so that mappings of
// several clients behind one gateway rarely collide.
constexpr int k_listen_port_base = 1024;
// The port is 1024 + rng % 1024, so it lies in 1024 to 2047.
constexpr int k_listen_port_range = 1024;
constexpr int k_listen_tries = 10;
constexpr int k_listen_backlog = 100;
// External ports are drawn below this bound; ports below 1024 are redrawn:
// gateways refuse them, and 0 would ask for a wildcard mapping.
constexpr unsigned k_ext_port_range = 32768;
// Example: a draw of 40000 gives 40000 % 32768 = 7232, kept; 33000 gives 232, redrawn.
constexpr unsigned k_ext_port_min = 1024;
// The peer sends its serial number in one attribute value.
constexpr size_t k_inbound_sn_size = 32;

// The switch and the mapping it acts on.
std::mutex g_state_lock;
bool g_enabled = true;
upnp_igd_factory_fn g_igd_factory;
upnp_mapper_t* g_active = nullptr;

using tcp = boost::asio::ip::tcp;

}  // namespace

// Shared through shared_ptr by the mapper and every pending accept and read handler, so handlers
// still queued after the mapper is gone see closed and stop; closed is atomic because the
// destructor's thread sets it while handlers read it.
struct upnp_mapper_t::net_t {
    explicit net_t(boost::asio::io_context& context, upnp_inbound_fn inbound)
        : io(context), on_inbound(std::move(inbound)) {}
    boost::asio::io_context& io;
    upnp_inbound_fn on_inbound;
    std::atomic<bool> closed{false};
    int readers = 0;  // event thread only
};

namespace {

using net_ptr = std::shared_ptr<upnp_mapper_t::net_t>;

// Held by both the timer and the read handler; done makes whichever runs second return.
struct reader_t {
    reader_t(boost::asio::io_context& io, tcp::socket s) : sock(std::move(s)), timer(io) {}
    tcp::socket sock;
    boost::asio::steady_timer timer;
    uint8_t sn[k_inbound_sn_size] = {};
    bool done = false;
};

// done is set and checked by both handlers, so readers is decremented once per connection.
void finish_reader(const net_ptr& net, reader_t& r) {
    r.done = true;
    --net->readers;
    boost::system::error_code ec;
    r.timer.cancel();
    r.sock.close(ec);
}

// One receive of the peer's serial number, bounded in time; the connection
// is closed once it has been reported.
void start_reader(const net_ptr& net, tcp::socket s) {
    auto r = std::make_shared<reader_t>(net->io, std::move(s));
    // Counted before the waits start, so accept_next sees the connection as busy at once.
    ++net->readers;
    r->timer.expires_after(nat_timeouts().upnp_read_limit);
    r->timer.async_wait([net, r](const boost::system::error_code& ec) {
        if (ec || r->done) return;
        trav_log(3, k_sender, "inbound connection sent nothing in time, closed");
        finish_reader(net, *r);
    });
    r->sock.async_read_some(boost::asio::buffer(r->sn),
                            [net, r](const boost::system::error_code& ec, std::size_t n) {
                                if (r->done) return;
                                // The callback runs only after a successful non-empty read while
                                // the mapper is open; the socket is closed right after it returns.
                                if (!ec && n > 0 && !net->closed && net->on_inbound)
                                    net->on_inbound(r->sock.native_handle(), r->sn, n);
                                finish_reader(net, *r);
                            });
}

// One accept is pending at a time and each completion starts the next; an abort, a closed mapper
// or a closed listener ends the chain.
void accept_next(const net_ptr& net, const std::shared_ptr<tcp::acceptor>& l) {
    l->async_accept([net, l](const boost::system::error_code& ec, tcp::socket s) {
        if (ec == boost::asio::error::operation_aborted || net->closed || !l->is_open()) return;
        if (ec) {
            trav_log(k_log_level, k_sender, "upnp_on_accept: %s", ec.message().c_str());
            // Other accept errors pause for upnp_accept_retry before accepting again, so a
            // repeating error does not spin the event thread.
            auto pause = std::make_shared<boost::asio::steady_timer>(net->io);
            pause->expires_after(nat_timeouts().upnp_accept_retry);
            pause->async_wait([net, l, pause](const boost::system::error_code& e) {
                if (!e && !net->closed && l->is_open()) accept_next(net, l);
            });
            return;
        }
        // Beyond k_upnp_max_readers pending reads, new connections are closed at once, but
        // accepting continues.
        if (net->readers >= k_upnp_max_readers) {
            trav_log(3, k_sender, "upnp_on_accept: %d readers busy, connection closed",
                     net->readers);
            boost::system::error_code ignored;
            s.close(ignored);
        } else {
            start_reader(net, std::move(s));
        }
        accept_next(net, l);
    });
}

void copy_text(char* dst, size_t dst_size, const char* src, size_t max) {
    // The whole destination is zeroed before at most max bytes are copied, so the text ends in a
    // zero whenever max < dst_size.
    std::memset(dst, 0, dst_size);
    std::memcpy(dst, src, strnlen(src, max));
}

}  // namespace

upnp_mapper_t::upnp_mapper_t(boost::asio::io_context& io, std::unique_ptr<upnp_igd_t> igd,
                             upnp_inbound_fn on_inbound, std::string listen_host)
    : igd_(std::move(igd)),
      net_(std::make_shared<net_t>(io, std::move(on_inbound))),
      listen_host_(std::move(listen_host)) {}

upnp_mapper_t::~upnp_mapper_t() {
    {
        // Unregistering first keeps upnp_set_enabled from starting or stopping a mapper being
        // destroyed; then the thread is joined and queued handlers are told to stop.
        std::lock_guard<std::mutex> hold(g_state_lock);
        if (g_active == this) g_active = nullptr;
    }
    stop();
    net_->closed = true;
}

bool upnp_mapper_t::start() {
    std::lock_guard<std::mutex> hold(stop_lock_);
    // Already running counts as success; stopping_ is cleared before the thread starts so its
    // first check does not end it.
    if (thread_.joinable()) return true;
    stopping_ = false;
    try {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "upnp_proc");
            thread_proc();
        });
    } catch (const std::system_error&) {
        trav_log(k_log_level, k_sender, "pj_thread_create jupnp_thread");
        return false;
    }
    return true;
}

void upnp_mapper_t::stop() {
    std::thread ending;
    {
        std::lock_guard<std::mutex> hold(stop_lock_);
        stopping_ = true;
        // The thread is moved out under the lock but joined outside it, because the thread's
        // i_wait and i_stopping take the same lock.
        ending = std::move(thread_);
    }
    stop_cv_.notify_all();
    if (ending.joinable()) ending.join();
}

bool upnp_mapper_t::running() const {
    std::lock_guard<std::mutex> hold(stop_lock_);
    return thread_.joinable();
}

bool upnp_mapper_t::i_wait(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> hold(stop_lock_);
    // A zero or negative duration does not wait and only checks the flag; discovery can use up its
    // whole wait. Returns false once stop was requested.
    if (d.count() > 0) stop_cv_.wait_for(hold, d, [this] { return stopping_; });
    return !stopping_;
}

bool upnp_mapper_t::i_stopping() {
    std::lock_guard<std::mutex> hold(stop_lock_);
    return stopping_;
}

unsigned upnp_draw_external_port(const std::function<uint32_t()>& next) {
    unsigned port = 0;
    do {
        // Redraws until the port is at least k_ext_port_min.
        port = next() % k_ext_port_range;
    } while (port < k_ext_port_min);
    return port;
}

std::string upnp_mapper_t::i_draw_port() {
    return std::to_string(upnp_draw_external_port([this] { return rng_(); }));
}

bool upnp_mapper_t::i_listen() {
    auto l = std::make_shared<tcp::acceptor>(net_->io);
    boost::system::error_code ec;
    const auto host = boost::asio::ip::make_address_v4(listen_host_, ec);
    // An unparsable listen_host_ fails without a log line.
    if (ec) return false;
    l->open(tcp::v4(), ec);
    if (ec) {
        trav_log(k_log_level, k_sender, "upnp_listen: socket %s", ec.message().c_str());
        return false;
    }
    uint16_t port = 0;
    for (int i = 0; i < k_listen_tries; ++i) {
        const uint16_t candidate =
            static_cast<uint16_t>(k_listen_port_base + rng_() % k_listen_port_range);
        l->bind(tcp::endpoint(host, candidate), ec);
        if (!ec) {
            port = candidate;
            break;
        }
    }
    // After k_listen_tries failed binds, the error of the last one is logged.
    if (!port) {
        trav_log(k_log_level, k_sender, "upnp_listen: bind %s", ec.message().c_str());
        l->close(ec);
        return false;
    }
    l->listen(k_listen_backlog, ec);
    if (ec) {
        trav_log(k_log_level, k_sender, "upnp_listen: listen %s", ec.message().c_str());
        l->close(ec);
        return false;
    }
    listener_ = l;
    listen_port_ = port;
    net_ptr net = net_;
    // The accept chain is posted so it starts on the event thread, where every accept and read
    // handler runs.
    boost::asio::post(net_->io, [net, l] { accept_next(net, l); });
    return true;
}

void upnp_mapper_t::i_close_listener() {
    if (!listener_) return;
    // listener_ is taken over here and the close is posted to the event thread, where its pending
    // accept then completes with operation_aborted.
    std::shared_ptr<tcp::acceptor> l = std::move(listener_);
    listen_port_ = 0;
    boost::asio::post(net_->io, [l] {
        boost::system::error_code ec;
        l->close(ec);
    });
}

void upnp_mapper_t::thread_proc() {
    using steady = std::chrono::steady_clock;
    char ext_ip[k_addr_text_max] = "0.0.0.0";
    char lan_addr[16] = {};
    std::string in_port;
    std::string ext_port;
    rng_.seed(static_cast<unsigned>(trav_time_now().msec));
    const nat_timeouts_t t = nat_timeouts();
    // Set once discovery succeeds; the devices it found must be freed before the next discovery or
    // at exit.
    bool have_devices = false;

    while (!i_stopping()) {
        // Every pass after a successful discovery frees the devices, waits upnp_retry_wait and
        // drops the listener, so the next pass listens on a new random port.
        if (have_devices) {
            igd_->free_devices();
            have_devices = false;
            if (!i_wait(t.upnp_retry_wait)) break;
            i_close_listener();
        }
        const steady::time_point began = steady::now();
        if (!igd_->discover(static_cast<int>(t.upnp_discover_wait.count()))) {
            trav_log(k_log_level, k_sender, "upnpDiscover:%s", "fail");
            // Without a network discovery fails at once; it must not spin.
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - began);
            if (!i_wait(t.upnp_discover_wait - spent)) break;
            continue;
        }
        have_devices = true;
        // Without a valid gateway the loop goes on; the next pass frees the devices and waits
        // first.
        if (igd_->get_valid_igd(lan_addr, sizeof lan_addr) <= 0) {
            trav_log(k_log_level, k_sender, "UPNP_GetValidIGD:%s", "fail");
            continue;
        }
        // A listener that cannot be opened ends the thread.
        if (!listener_ && !i_listen()) break;
        in_port = std::to_string(listen_port_.load());
        // The external port is drawn once per discovery and kept across retries unless a conflict
        // redraws it.
        ext_port = i_draw_port();

        // Mapping loop: add the mapping, then check it until it is lost.
        bool stop = false;
        while (!(stop = i_stopping())) {
            char ip[k_upnp_ext_ip_size + 1] = {};
            const int got = igd_->get_external_ip(ip);
            if (got != k_upnp_ok) {
                trav_log(k_log_level, k_sender, "UPNP_GetExternalIPAddress fail:%d", got);
                break;
            }
            if (!ip[0]) {
                std::printf("no extern_ip next\n");
                break;
            }
            // At most 45 characters go into the 46-byte buffer.
            copy_text(ext_ip, sizeof ext_ip, ip, sizeof ext_ip - 1);
            const int added =
                igd_->add_port_mapping(ext_port.c_str(), in_port.c_str(), lan_addr, k_proto);
            std::printf("UPNP  UPNP_AddPortMapping(ext:%s,local:%s:%s,) ret:%d\n", ext_port.c_str(),
                        lan_addr, in_port.c_str(), added);
            // A conflict draws a new external port and retries after upnp_conflict_wait.
            if (added == k_upnp_conflict) {
                ext_port = i_draw_port();
                trav_log(k_log_level, k_sender, "INFO: add upnp port mapping (%s, %s, %s) conflict",
                         ext_port.c_str(), in_port.c_str(), lan_addr);
                if (!i_wait(t.upnp_conflict_wait)) break;
                continue;
            }
            if (added != k_upnp_ok) {
                trav_log(k_log_level, k_sender, "UPNP_AddPortMapping fail:%s",
                         igd_->error_text(added).c_str());
                break;
            }
            // Check loop.
            for (;;) {
                if (igd_->get_specific_port_mapping(ext_port.c_str(), k_proto) != k_upnp_ok) {
                    trav_log(k_log_level, k_sender,
                             "INFO: add upnp port mapping (%s, %s, %s) conflict", ext_port.c_str(),
                             in_port.c_str(), lan_addr);
                    // A lost mapping stops the announcement; the mapping loop then adds it again
                    // with the same ports.
                    upnp_set_mapped_addr(k_no_addr, k_no_port);
                    break;
                }
                std::printf("UPNP IP:%s,port:%s\n", ext_ip, ext_port.c_str());
                // Each successful check republishes the address.
                upnp_set_mapped_addr(ext_ip, ext_port.c_str());
                if (!i_wait(t.upnp_check_period)) break;
            }
        }
        // Leaving the mapping loop without a stop request starts the next discovery pass.
        if (stop || i_stopping()) break;
    }

    // Deletes the mapping of the last drawn external port, whether or not it was added.
    if (!ext_port.empty()) igd_->delete_port_mapping(ext_port.c_str(), k_proto);
    if (have_devices) igd_->free_devices();
    i_close_listener();
    // Nothing is mapped any more: stop announcing it.
    upnp_set_mapped_addr(k_no_addr, k_no_port);
}

int upnp_get_mapped_addr(char* buf, uint16_t* port) {
    if (!buf || !port) return -1;
    std::lock_guard<std::mutex> hold(g_upnp_lock);
    // buf must hold k_upnp_addr_text_size bytes; at most 45 characters are copied.
    copy_text(buf, k_upnp_addr_text_size, g_mapped_addr, k_addr_text_max - 1);
    *port = static_cast<uint16_t>(std::strtoul(g_mapped_port, nullptr, 10));
    return 0;
}

int upnp_set_mapped_addr(const char* addr, const char* port) {
    if (!addr || !port) return -1;
    std::lock_guard<std::mutex> hold(g_upnp_lock);
    // Text is cut at 46 characters of address and 6 of port.
    copy_text(g_mapped_addr, sizeof g_mapped_addr, addr, k_addr_text_max);
    copy_text(g_mapped_port, sizeof g_mapped_port, port, k_port_text_max);
    return 0;
}

int upnp_start(xstun_client* client, bool enabled) {
    if (!client) return -1;
    // Nothing is announced until the new mapper has a mapping.
    upnp_set_mapped_addr(k_no_addr, k_no_port);
    std::unique_ptr<upnp_igd_t> igd;
    {
        std::lock_guard<std::mutex> hold(g_state_lock);
        // A factory set through upnp_set_igd_factory takes precedence over the miniupnpc gateway.
        igd = g_igd_factory ? g_igd_factory() : upnp_igd_miniupnpc();
    }
    // Each inbound peer becomes a session carrying its serial, is reported to the client with its
    // descriptor, and the caller's reference is dropped at once.
    auto on_inbound = [client](int fd, const uint8_t* sn, size_t size) {
        connecter* session = connecter_new_inbound(client, sn, size);
        client->report_inbound(session, fd);
        connecter_destroy(session);
    };
    auto mapper = std::make_unique<upnp_mapper_t>(client->io(), std::move(igd), on_inbound);
    mapper->wanted = enabled;
    upnp_mapper_t* m = mapper.get();
    // The client takes ownership; g_active keeps only a raw pointer, which the destructor clears.
    client->set_upnp(std::move(mapper));
    std::lock_guard<std::mutex> hold(g_state_lock);
    g_active = m;
    // The thread starts only when this mapper is wanted and the global switch is on.
    if (enabled && g_enabled && !m->start()) return -1;
    return 0;
}

void upnp_set_enabled(bool on) {
    std::lock_guard<std::mutex> hold(g_state_lock);
    g_enabled = on;
    // The switch acts only on a registered mapper whose wanted flag is set; start does nothing
    // when the thread already runs.
    if (!g_active || !g_active->wanted) return;
    if (on)
        g_active->start();
    else
        g_active->stop();
}

bool upnp_enabled() {
    std::lock_guard<std::mutex> hold(g_state_lock);
    return g_enabled;
}

void upnp_set_igd_factory(upnp_igd_factory_fn factory) {
    std::lock_guard<std::mutex> hold(g_state_lock);
    // The factory is used by the next upnp_start.
    g_igd_factory = std::move(factory);
}
