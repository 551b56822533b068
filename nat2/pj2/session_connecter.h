#pragma once
// A TCP session of the traversal client to the NAT server (the control link
// and the report sessions), with its one timer entry and the per-attempt data
// of the control exchange. Every socket and timer completion of a session
// runs on the client's event thread; the session functions below must be
// called there too, except connecter_destroy, which moves itself there.
//
// A session is counted: connecter_new returns it with one reference, owned
// by the caller until connecter_destroy; pending completions hold their own,
// so a session destroyed inside one of its callbacks stays valid until that
// callback returns.

#include <netinet/in.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>

#include "bas/bio_base.h"
#include "nat2/pj2/trav_status.h"
#include "nat2/pj2/xstun_msg.h"

class xstun_client;
struct connecter;

// Session callbacks. status: 0, k_err_eof when the server ended the link, or
// the errno of the failure.
struct connecter_callbacks {
    void (*on_connect_complete)(connecter* session, int status);
    // data holds the kept remainder followed by the new bytes. Sets
    // *remainder to the bytes to keep for the next read; false stops reading.
    bool (*on_data_read)(connecter* session, const uint8_t* data, size_t size, int status,
                         size_t* remainder);
};

using connecter_timer_fn = void (*)(connecter* session);
using connecter_send_failed_fn = void (*)(connecter* session, int error);

// One timer of a session with the callback it runs.
struct connecter_timer_slot {
    explicit connecter_timer_slot(boost::asio::io_context& io) : timer(io) {}
    boost::asio::steady_timer timer;
    uint64_t gen = 0;  // arming anew makes older completions void
    connecter_timer_fn fn = nullptr;
};

// Wall-clock time of day, as the server compares it.
struct trav_time_t {
    int64_t sec;
    int64_t msec;
};
trav_time_t trav_time_now();
int64_t trav_time_ms(const trav_time_t& t);

// Room for one whole message: reads never ask for more.
inline constexpr size_t k_connecter_read_size = sizeof(xstun_msg);

// Bytes of the link kept between reads until they make a whole message.
class xstun_read_buffer {
public:
    uint8_t* tail() { return buf_ + have_; }
    size_t space() const { return sizeof buf_ - have_; }
    size_t held() const { return have_; }
    // n new bytes were written at tail(). on_data sees every held byte and
    // says how many of the last ones stay.
    template <class F>
    void commit(size_t n, F&& on_data) {
        const size_t total = have_ + n;
        size_t keep = 0;
        on_data(static_cast<const uint8_t*>(buf_), total, &keep);
        if (keep > total) keep = total;
        if (keep && keep != total) std::memmove(buf_, buf_ + (total - keep), keep);
        have_ = keep;
    }
    void reset() { have_ = 0; }

private:
    alignas(8) uint8_t buf_[k_connecter_read_size] = {};
    size_t have_ = 0;
};

struct connecter : public bio_base_t<connecter> {
    using tcp = boost::asio::ip::tcp;

    connecter(xstun_client* client, const char* name);
    ~connecter();

    char name[16];
    tcp::socket sock;  // the link; closed when the session has none
    sockaddr_in server_addr;
    sockaddr_in local_addr;
    sockaddr_in mapped_addr;
    xstun_client* client;  // cleared on destroy
    int type;              // SOCK_STREAM for every session
    connecter_timer_slot timer;
    // The overall limit of a control session, apart from the timer entry,
    // which keep-alives take over.
    connecter_timer_slot limit;
    char peer_sn[k_xstun_sn_max];
    xstun_peer own;
    xstun_peer remote;
    sockaddr_in first_mapped;
    int predict_flag;
    trav_time_t connect_start;
    trav_time_t connect_complete;
    int64_t time_offset_ms;  // client clock minus server clock
    int64_t time_path_ms;
    char target[46];
    uint16_t target_port;
    int32_t policy;
    std::unique_ptr<xstun_msg> report;  // report sessions only
    void* owner;

    connecter_callbacks callbacks;
    uint64_t link_gen;  // a replaced or closed link's completions are void
    xstun_read_buffer rbuf;
    struct pending_send {
        xstun_msg msg;
        connecter_send_failed_fn on_failed;
    };
    std::deque<pending_send> send_queue;
    bool reported;    // the client result callback had this session
    bool self_owned;  // holds its own creation reference (report sessions)
    bool destroyed;
};

// A new session with a stream socket, bound to local when given; null when the
// socket cannot be made or bound.
connecter* connecter_new(xstun_client* client, const char* name, const sockaddr_in* server,
                         const sockaddr_in* local, int type, const connecter_callbacks* cbs);
// A session with no socket that carries an inbound connection's serial
// number to the client result callback.
connecter* connecter_new_inbound(xstun_client* client, const uint8_t* sn, size_t size);
// Starts the connect to the server address; 0 or the errno of an immediate
// failure. Reads the local address.
int connecter_start(connecter* session);
// Replaces the link by a new socket from the same local address, connecting
// to the server address (whose port the caller has changed). 0 or -1.
int connecter_open_predict_socket(connecter* session, const connecter_callbacks* cbs);
// Closes link and timers and gives up the caller's reference; from any
// thread (the work moves to the event thread). Nothing for null.
void connecter_destroy(connecter* session);
// Closes the link only; the session stays.
void connecter_close_link(connecter* session);

void connecter_set_peer_sn(connecter* session, const char* sn);
void connecter_set_user_data(connecter* session, void* owner);
void* connecter_get_user_data(const connecter* session);
void connecter_set_target(connecter* session, const char* text, uint16_t port, int32_t policy);
int16_t connecter_get_own_predict_delta(const connecter* session);
int16_t connecter_get_remote_predict_delta(const connecter* session);

// Arms the timer entry (a pending arming is cancelled first).
void connecter_arm_timer(connecter* session, std::chrono::milliseconds after,
                         connecter_timer_fn fn);
void connecter_disarm_timer(connecter* session);
void connecter_arm_limit(connecter* session, std::chrono::milliseconds after,
                         connecter_timer_fn fn);
void connecter_disarm_limit(connecter* session);

// Queues the 384 bytes on the link; on_failed runs if they cannot be sent.
// 0, or -1 when the session has no link.
int connecter_send(connecter* session, const xstun_msg* msg, connecter_send_failed_fn on_failed);
// Starts reading the link into the session's read buffer. 0 or -1.
int connecter_start_read(connecter* session);

// Hands the outcome to the client result callback, once per session.
void connecter_report(connecter* session, int fd, trav_status_t status);
