/*
 * Drives the control session and the report session through callbacks that a connecter invokes. A
 * control session connects, sends a PREDICT request stamped with its connect time, and cuts what
 * it reads into whole messages, handing each to ctrling_hand_msg. A register response swaps the
 * time-out for keep-alives. A first PREDICT response reopens towards the server port two higher,
 * and the second sends the own addresses in a notify. CTRLLED-INFO hands off to the race in
 * nat_trav, while the session limit runs alongside throughout. A report session sends its prebuilt
 * message and destroys itself on any reply, failure or timer.
 */
#include "nat2/pj2/ctrling.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

#include "nat2/nat_timeouts.h"
#include "nat2/pj2/nat_trav.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/upnp.h"
#include "nat2/pj2/xstun_client.h"

namespace {

const char k_sender[] = "ctrling";
constexpr int k_log_level = 3;
constexpr int k_progress_level = 2;
// Relay acknowledgements log at level 1, progress at 2, errors and state changes at 3.
constexpr int k_relay_level = 1;
// A policy of 0 is announced as "upnp -> simul", what the client can do.
constexpr int32_t k_policy_default_announced = 7;

// Callback tables for connecter_new; the control table is also given to the predict socket, so the
// second link reaches the same handlers.
const connecter_callbacks k_ctrling_callbacks = {&ctrling_on_connect_complete,
                                                 &ctrling_on_data_read};
const connecter_callbacks k_report_callbacks = {&report_on_connect_complete, &report_on_data_read};

// Bounded by the field size, so a serial number that fills the field without a terminator counts
// as the full field rather than reading past it.
int sn_length(const connecter* c) {
    return static_cast<int>(strnlen(c->peer_sn, sizeof c->peer_sn));
}

// Only the address becomes text; callers set the port separately and keep it in network order.
void address_text(const sockaddr_in& a, xstun_addr* out) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    xstun_addr_set_text(out, text);
}

// Each send-failure handler is passed to connecter_send for a failure reported later, and is also
// called directly with ENOTCONN when connecter_send fails at once, so both paths end the same way.
// The control handlers report a failure; the report handler only destroys its self-owned session.
void on_link_send_failed(connecter* c, int error) {
    trav_log(k_log_level, k_sender, "%-4d: func pj_activesock_send err: %s", __LINE__,
             std::strerror(error));
    connecter_report(c, -1, trav_status_link_failed);
}

void on_notify_send_failed(connecter* c, int error) {
    trav_log(k_log_level, k_sender, "pj_activesock_send: %s \n", std::strerror(error));
    connecter_report(c, -1, trav_status_link_failed);
}

void on_keepalive_send_failed(connecter* c, int error) {
    trav_log(k_log_level, k_sender, "%-4d: func pj_activesock_send err: %s", __LINE__,
             std::strerror(error));
    trav_log(k_log_level, k_sender, "ctrling_timer_callback  fail,connecter_destroy()\n");
    connecter_report(c, -1, trav_status_predict_failed);
}

void on_report_send_failed(connecter* c, int error) {
    trav_log(k_log_level, k_sender, "%-4d: func pj_activesock_send err: %s", __LINE__,
             std::strerror(error));
    connecter_destroy(c);
}

// Adapter for xstun_frame: the connecter travels as the opaque context.
bool hand_one(void* ctx, const xstun_msg& m) {
    return ctrling_hand_msg(static_cast<connecter*>(ctx), &m);
}

// Second PREDICT response: the own record, then the notify request.
bool notify_controlled(connecter* c, int32_t time_diff) {
    xstun_peer& own = c->own;
    address_text(c->local_addr, &own.local_addr);
    own.local_addr.port = c->local_addr.sin_port;
    address_text(c->mapped_addr, &own.predict_addr);
    own.predict_addr.port = c->mapped_addr.sin_port;
    // Port step between the two mappings the server saw, in host order: a first mapping of 40000
    // and a second of 40001 give 1, and 40000 then 40010 give 10; the cast keeps the low 16 bits
    // of the difference.
    own.predict_delta =
        static_cast<int16_t>(ntohs(c->mapped_addr.sin_port) - ntohs(c->first_mapped.sin_port));
    xstun_addr_set_text(&own.relay_addr, c->target);
    own.relay_addr.port = c->target_port;
    own.policy = c->policy == 0 ? k_policy_default_announced : c->policy;
    char upnp_text[k_upnp_addr_text_size] = {};
    uint16_t upnp_port = 0;
    upnp_get_mapped_addr(upnp_text, &upnp_port);
    xstun_addr_set_text(&own.upnp_addr, upnp_text);
    own.upnp_addr.port = upnp_port;
    xstun_addr_set_text(&own.relayserv_addr, "0.0.0.0");
    own.relayserv_addr.port = htons(k_relayserv_port);
    own.is_nated = 0;
    // The own record announces the controlling role.
    own.role = k_xstun_role_controlling;
    // Milliseconds the TCP connect took, from its start to its completion.
    own.time_path =
        static_cast<int32_t>(trav_time_ms(c->connect_complete) - trav_time_ms(c->connect_start));

    // Kept on the session for start_traversal, which subtracts this offset when it turns the
    // agreed start into a delay.
    c->time_offset_ms = time_diff;
    c->time_path_ms = own.time_path;
    xstun_dump_peer(&own);

    xstun_msg msg;
    // Returning false, here or after a failed send, stops reading; true keeps the link read so
    // CTRLLED-INFO can arrive.
    if (xstun_create_msg_notify_controlled(&msg, c->peer_sn, sn_length(c), &own) != 0) {
        trav_log(k_log_level, k_sender, "xstun_create_msg_notify_ctrolled: fail  \n");
        // The attempt still needs its outcome.
        connecter_report(c, -1, trav_status_link_failed);
        return false;
    }
    if (connecter_send(c, &msg, &on_notify_send_failed) != 0) {
        on_notify_send_failed(c, ENOTCONN);
        return false;
    }
    trav_log(k_progress_level, k_sender, " SEND xstun_create_msg_notify_ctrolled\n");
    return true;
}

// CTRLLED-INFO: close the link and start the race at the agreed time.
void start_traversal(connecter* c) {
    // Computed from the time the info is handled, before the link is torn down.
    const int64_t delay =
        ctrling_start_delay_ms(trav_time_ms(trav_time_now()), c->time_offset_ms,
                               c->remote.start_time.sec, c->remote.start_time.msec);
    xstun_dump_peer(&c->remote);
    // The race expects host-order ports, and these arrive in network order, so each is swapped
    // exactly once here.
    for (xstun_addr* a : {&c->remote.local_addr, &c->remote.predict_addr, &c->remote.upnp_addr,
                          &c->remote.relayserv_addr, &c->remote.relay_addr})
        a->port = ntohs(a->port);

    // The control link is closed and its keep-alive timer stopped before the race binds new
    // sockets to the same local address.
    connecter_close_link(c);
    connecter_disarm_timer(c);
    // The race has its own bound; the session's limit no longer applies.
    connecter_disarm_limit(c);

    // Copied from the session: the race binds its listener and connects to the control link's
    // local address and port.
    const sockaddr_in local = c->local_addr;
    std::unique_ptr<nat_trav> trav = nat_trav_new(c->client, &c->remote, &local, c);
    if (!trav) {
        trav_log(k_log_level, k_sender, "  nat_trav_new  fail\n");
        connecter_report(c, -1, trav_status_link_failed);
        return;
    }
    trav->start_delay_ms = delay;
    trav->role = k_xstun_role_controlling;
    // When the thread cannot start, the record is destroyed here and the session reported, so the
    // outcome still reaches the client.
    if (nat_trav_start_thread(trav) != 0) {
        trav_log(k_log_level, k_sender, "  nat_trav_start_thread  fail\n");
        nat_trav_destory(std::move(trav));
        connecter_report(c, -1, trav_status_link_failed);
    }
}

}  // namespace

// Example: now 1000500 ms and offset 300 give a server now of 1000200; a start of 1000 s and 700
// ms is 1000700, so the delay is 500 ms. A start already past gives a negative delay, which
// nat_trav clamps to zero.
int64_t ctrling_start_delay_ms(int64_t now_ms, int64_t offset_ms, int32_t start_sec,
                               int32_t start_msec) {
    const int64_t server_now = now_ms - offset_ms;
    return static_cast<int64_t>(start_sec) * 1000 + start_msec - server_now;
}

// Each message is copied out before it is handed on, so hand gets an aligned copy of it. Example:
// bytes worth 2.5 messages hand two and return the size of two, leaving the half to the caller.
// Because used never exceeds size, the subtraction in the loop test cannot wrap.
size_t xstun_frame(const uint8_t* data, size_t size, bool (*hand)(void* ctx, const xstun_msg& m),
                   void* ctx, bool* stopped) {
    *stopped = false;
    size_t used = 0;
    while (size - used >= sizeof(xstun_msg)) {
        xstun_msg msg;
        std::memcpy(&msg, data + used, sizeof msg);
        used += sizeof msg;
        if (!hand(ctx, msg)) {
            *stopped = true;
            break;
        }
    }
    return used;
}

// Arms two timers. The first is the time-out, which a register response replaces with keep-alives.
// The second is the overall session limit, which start_traversal disarms once the race begins.
connecter* ctrling_connecter_new(xstun_client* client, const sockaddr_in* server, int timeout_ms) {
    connecter* c =
        connecter_new(client, "CTRLING", server, nullptr, SOCK_STREAM, &k_ctrling_callbacks);
    if (!c) {
        trav_log(k_log_level, k_sender, "%-4d: func connecter_new err ", __LINE__);
        return nullptr;
    }
    connecter_arm_timer(c, std::chrono::milliseconds(timeout_ms), &ctrling_timeout_callback);
    connecter_arm_limit(c, nat_timeouts().session_limit, &ctrling_limit_callback);
    return c;
}

// The message is built before the session, so a bad report creates nothing. The session takes the
// message and is marked self-owned, since every path ends in connecter_destroy: a reply, a failure
// or its timer.
connecter* report_connecter_new(xstun_client* client, const sockaddr_in* server, int timeout_ms,
                                const char* sn, const char* text1, const char* text2,
                                int16_t own_delta, int16_t remote_delta, uint32_t elapsed_ms,
                                uint32_t constant, int32_t status) {
    auto msg = std::make_unique<xstun_msg>();
    std::memset(msg.get(), 0, sizeof *msg);
    if (xstun_msg_make_report(msg.get(), sn, text1, text2, own_delta, remote_delta, elapsed_ms,
                              constant, status) != 0)
        return nullptr;
    connecter* c =
        connecter_new(client, "REPORT", server, nullptr, SOCK_STREAM, &k_report_callbacks);
    if (!c) {
        trav_log(k_log_level, k_sender, "%-4d: func connecter_new err ", __LINE__);
        return nullptr;
    }
    c->report = std::move(msg);
    c->self_owned = true;
    connecter_arm_timer(c, std::chrono::milliseconds(timeout_ms), &report_timer_callback);
    return c;
}

// EINPROGRESS is ignored; the outcome comes in a later call, and any other non-zero status fails
// the session.
void ctrling_on_connect_complete(connecter* c, int status) {
    if (status == EINPROGRESS) return;
    if (status != 0) {
        trav_log(k_log_level, k_sender, "%-4d: func ctrling_on_connect_complete err: %s", __LINE__,
                 std::strerror(status));
        connecter_report(c, -1, trav_status_link_failed);
        return;
    }
    // The completion time is stamped into the PREDICT request and later gives the notify its
    // time_path.
    c->connect_complete = trav_time_now();
    xstun_msg msg;
    if (xstun_create_msg_request_predict(&msg, c->peer_sn, sn_length(c)) != 0 ||
        xstun_msg_add_time(&msg, c->connect_complete.sec, c->connect_complete.msec, 0, 0) != 0) {
        trav_log(k_log_level, k_sender, "%-4d: func xstun_create_msg_request_predict err: %s",
                 __LINE__, "build failed");
        connecter_report(c, -1, trav_status_link_failed);
        return;
    }
    if (connecter_send(c, &msg, &on_link_send_failed) != 0) {
        on_link_send_failed(c, ENOTCONN);
        return;
    }
    // Reading starts only after the request is queued; replies go to ctrling_on_data_read.
    if (connecter_start_read(c) != 0) {
        trav_log(k_log_level, k_sender, "%-4d: func pj_activesock_start_recvfrom err: %s", __LINE__,
                 "no link");
        connecter_report(c, -1, trav_status_link_failed);
    }
}

// A non-zero status ends the session with a link failure. Otherwise whole messages are handed on
// in order, and the bytes of a trailing partial message go back through *remainder. When a message
// stops reading, false is returned and the remainder stays 0.
bool ctrling_on_data_read(connecter* c, const uint8_t* data, size_t size, int status,
                          size_t* remainder) {
    *remainder = 0;
    if (status != 0) {
        trav_log(k_log_level, k_sender, "ctrling_on_data_read status != PJ_SUSSECS,%d\n", status);
        connecter_report(c, -1, trav_status_link_failed);
        return false;
    }
    bool stopped = false;
    const size_t used = xstun_frame(data, size, &hand_one, c, &stopped);
    if (stopped) return false;
    *remainder = size - used;
    return true;
}

// Decodes one message against the peer serial number. For every kind except unknown and failure,
// the mapped address is rebuilt from its port at bytes 2-3 and its IPv4 address at bytes 4-7, both
// kept in network order. The return value decides whether the link keeps reading.
bool ctrling_hand_msg(connecter* c, const xstun_msg* msg) {
    uint8_t mapped[k_xstun_mapped_size] = {};
    uint32_t servid = 0;
    int32_t time_diff = 0;
    const int kind = xstun_msg_peer_decode(msg, c->peer_sn, sn_length(c), mapped, &servid,
                                           &time_diff, &c->remote);
    if (kind != xstun_kind_unknown && kind != xstun_kind_failure) {
        c->mapped_addr = sockaddr_in{};
        c->mapped_addr.sin_family = AF_INET;
        std::memcpy(&c->mapped_addr.sin_port, mapped + 2, 2);
        std::memcpy(&c->mapped_addr.sin_addr, mapped + 4, 4);
    }
    switch (kind) {
        case xstun_kind_relay_auth:
            trav_log(k_relay_level, k_sender, "receive RELAYSERV AUTH ack message  \n");
            return true;
        case xstun_kind_relay_alloc:
            trav_log(k_relay_level, k_sender, "receive RELAYSERV ALLOC ack message \n");
            return true;
        case xstun_kind_relay_free:
            trav_log(k_relay_level, k_sender, "receive RELAYSERV FREE ack message \n");
            return true;
        case xstun_kind_relay_add:
            trav_log(k_relay_level, k_sender, "receive RELAYSERV ADD ack message \n");
            return true;
        case xstun_kind_relay_del:
            trav_log(k_relay_level, k_sender, "receive RELAYSERV DEL ack message \n");
            return true;
        case xstun_kind_ignored:
            return true;
        case xstun_kind_failure:
            connecter_report(c, -1, trav_status_server_refused);
            return false;
        case xstun_kind_register:
            trav_log(k_log_level, k_sender, "receive REGISTER-NATSERV response message > \n");
            // Registration replaces the control time-out on the session timer with the first
            // keep-alive, due soon after.
            connecter_arm_timer(c, nat_timeouts().keepalive_first, &ctrling_timer_callback);
            return true;
        case xstun_kind_predict:
            trav_log(k_log_level, k_sender, "receive PREDICT response message  \n");
            // Once predict_flag is set, a PREDICT response is the second one and leads to the
            // notify.
            if (c->predict_flag) return notify_controlled(c, time_diff);
            // First response: a new socket targets the server port two higher, so the server sees
            // a second mapping and the port step can be measured. Example: server port 5000
            // becomes 5002.
            c->server_addr.sin_port =
                htons(static_cast<uint16_t>(ntohs(c->server_addr.sin_port) + 2));
            if (connecter_open_predict_socket(c, &k_ctrling_callbacks) != 0) {
                connecter_report(c, -1, trav_status_predict_failed);
                return false;
            }
            // The first mapping is kept for the delta; returning false stops reading the first
            // link.
            c->first_mapped = c->mapped_addr;
            c->predict_flag = 1;
            return false;
        case xstun_kind_ctrling_info:
            trav_log(k_log_level, k_sender, "receive CTRLING-INFO message servid: %d \n",
                     static_cast<int>(servid));
            return true;
        case xstun_kind_ctrlled_info:
            trav_log(k_log_level, k_sender, "receive CTRLLED-INFO message  \n");
            // The race takes over and the link is closed, so reading stops here.
            start_traversal(c);
            return false;
        case xstun_kind_pingpong:
            trav_log(k_log_level, k_sender, "receive PING-PONG    message \n");
            return true;
        default:
            trav_log(k_log_level, k_sender, "WARN: peer_decode_message receive UNKNOWN message");
            return true;
    }
}

// Re-armed before anything is sent, so keep-alives keep their period regardless of this tick; a
// failed build or send reports the session failed.
void ctrling_timer_callback(connecter* c) {
    connecter_arm_timer(c, nat_timeouts().keepalive_period, &ctrling_timer_callback);
    xstun_msg msg;
    if (xstun_creagte_msg_request_pingpong(&msg, c->peer_sn, sn_length(c)) != 0) {
        trav_log(k_log_level, k_sender, "%-4d: func xturn_create_msg_request_alloc err: %s",
                 __LINE__, "build failed");
        trav_log(k_log_level, k_sender, "ctrling_timer_callback  fail,connecter_destroy()\n");
        connecter_report(c, -1, trav_status_predict_failed);
        return;
    }
    if (connecter_send(c, &msg, &on_keepalive_send_failed) != 0)
        on_keepalive_send_failed(c, ENOTCONN);
}

// Fires only while the time-out is still armed, that is, before the server registered the session.
void ctrling_timeout_callback(connecter* c) {
    connecter_close_link(c);
    connecter_report(c, -1, trav_status_ctrl_timeout);
}

// Also stops the keep-alive timer, which may be running when the limit fires after registration.
void ctrling_limit_callback(connecter* c) {
    trav_log(k_log_level, k_sender, "control session reached its limit, stop trav");
    connecter_close_link(c);
    connecter_disarm_timer(c);
    connecter_report(c, -1, trav_status_ctrl_timeout);
}

// The same EINPROGRESS rule applies as for the control session, but failures here only destroy the
// session and report nothing.
void report_on_connect_complete(connecter* c, int status) {
    if (status == EINPROGRESS) return;
    if (status != 0) {
        trav_log(k_log_level, k_sender, "%-4d: func ctrling_on_connect_complete err: %s", __LINE__,
                 std::strerror(status));
        connecter_destroy(c);
        return;
    }
    // A missing message is handled like a failed send.
    if (!c->report || connecter_send(c, c->report.get(), &on_report_send_failed) != 0) {
        on_report_send_failed(c, ENOTCONN);
        return;
    }
    if (connecter_start_read(c) != 0) {
        trav_log(k_log_level, k_sender, "%-4d: func pj_activesock_start_recvfrom err: %s", __LINE__,
                 "no link");
        connecter_destroy(c);
    }
}

// Any reply ends the session, whatever its content or status; false stops reading once the session
// is destroyed.
bool report_on_data_read(connecter* c, const uint8_t*, size_t, int, size_t* remainder) {
    *remainder = 0;
    connecter_destroy(c);
    return false;
}

// On time-out the link is closed before the self-owned session is destroyed.
void report_timer_callback(connecter* c) {
    connecter_close_link(c);
    connecter_destroy(c);
}
