#pragma once
// UPnP port mapping: for the life of the process a TCP mapping on the local
// gateway forwards a random external port to a listening socket of the
// traversal client, and its external address is what the control link
// announces as the UPnP address. Inbound connections on it are read for the
// peer's 32-byte serial number and reported with status 7.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "nat2/pj2/upnp_igd.h"

class xstun_client;

// Room for the mapped address text (the longest IPv6 text).
inline constexpr int k_upnp_addr_text_size = 46;
// Inbound connections read at once; more are closed on arrival, so that a
// flood cannot pile up readers.
inline constexpr int k_upnp_max_readers = 8;

// Reports an inbound connection: its descriptor (closed by the mapper once
// the report returns) and the bytes it sent.
using upnp_inbound_fn = std::function<void(int fd, const uint8_t* sn, size_t size)>;
using upnp_igd_factory_fn = std::function<std::unique_ptr<upnp_igd_t>()>;

class upnp_mapper_t {
public:
    // Accepts on io; listens on listen_host (all interfaces in the product).
    upnp_mapper_t(boost::asio::io_context& io, std::unique_ptr<upnp_igd_t> igd,
                  upnp_inbound_fn on_inbound, std::string listen_host = "0.0.0.0");
    // Stops the thread; the listener and readers close on the loop.
    ~upnp_mapper_t();
    upnp_mapper_t(const upnp_mapper_t&) = delete;
    upnp_mapper_t& operator=(const upnp_mapper_t&) = delete;

    // Starts "upnp_proc" unless it runs; false when the thread cannot start.
    bool start();
    // Ends "upnp_proc": the mapping is deleted and the listener closed.
    void stop();
    bool running() const;
    // The port the listener is bound to, 0 while there is none.
    uint16_t listen_port() const { return listen_port_.load(); }

    // Whether the owner asked for UPnP (the switch can only start those).
    bool wanted = false;

    // Completions on the loop share this with the mapper, which may be gone
    // by the time they run.
    struct net_t;

private:
    void thread_proc();
    bool i_wait(std::chrono::milliseconds d);  // false when stopping
    bool i_stopping();
    std::string i_draw_port();
    bool i_listen();
    void i_close_listener();

    std::unique_ptr<upnp_igd_t> igd_;
    std::shared_ptr<net_t> net_;
    std::string listen_host_;
    std::mt19937 rng_;
    std::shared_ptr<boost::asio::ip::tcp::acceptor> listener_;  // upnp_proc thread only
    std::atomic<uint16_t> listen_port_{0};
    mutable std::mutex stop_lock_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
    std::thread thread_;
};

// An external port to ask the gateway for, drawn from next() below 32768 and
// drawn again while below 1024.
unsigned upnp_draw_external_port(const std::function<uint32_t()>& next);

// Sets up the client's mapping (process-wide mapped address "0.0.0.0"/"0")
// and, when enabled and not switched off, starts it. 0 or -1.
int upnp_start(xstun_client* client, bool enabled);
// The mapped address text (buf of k_upnp_addr_text_size bytes or more) and
// its port as a host number; "0.0.0.0" and 0 without a mapping. 0 or -1.
int upnp_get_mapped_addr(char* buf, uint16_t* port);
// At most 46 characters of the address and 6 of the port text. 0 or -1.
int upnp_set_mapped_addr(const char* addr, const char* port);

// The switch of UPnP (on by default). Off stops a running mapping; on starts
// the mapping of a client that has one.
void upnp_set_enabled(bool on);
bool upnp_enabled();
// Where new mappings get their gateway (the library's by default); an empty
// function restores that.
void upnp_set_igd_factory(upnp_igd_factory_fn factory);
