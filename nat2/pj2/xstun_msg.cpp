/*
 * Builds and reads the fixed-layout messages of the traversal protocol: a header with type,
 * length, magic and a transaction id, followed by up to k_xstun_max_attrs attributes, each a type
 * and a fixed-size value. The transaction id is computed from the serial number alone, so the id a
 * request is built with by xstun_msg_init and the id xstun_msg_peer_check expects on a reply both
 * come out of the same computation without being exchanged. Builders first initialise the message
 * and then append attributes in order through xstun_msg_add_attr, which refuses once all slots are
 * used. xstun_msg_peer_decode checks a received message, maps its type to an xstun_kind value and
 * copies each known attribute into whichever output pointers are non-null. Failures are logged at
 * one level and returned as -1, 0 or xstun_kind_unknown.
 */
#include "nat2/pj2/xstun_msg.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "nat2/pj2/trav_log.h"

namespace {

const char k_sender[] = "xstun_msg";
// Every failure of this codec is logged at this level.
constexpr int k_log_level = 3;

// The transaction id is derived from the serial number over this marker, so
// that both sides compute it without exchanging it.
const char k_marker[] = "wmkt";
// The work buffer the transaction id is mixed from: the marker repeated, with the serial number
// written over its start.
constexpr int k_fill_size = 256;

// Every multi-byte field is copied in the host's own byte order with memcpy, so no unaligned
// pointer is read or written; only addresses already held in network order reach the wire in that
// order.
void put16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, sizeof v);
}
void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}
void put64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}
uint16_t get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
uint32_t get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
uint64_t get64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// IPv4 text to network-order address; like the system's old aton it refuses
// the broadcast address, which no side can be reached at.
bool parse_ipv4(const xstun_addr& addr, uint32_t* out) {
    // The length is clamped and strnlen is bounded by it, so a text that has no terminator or
    // carries a wrong len is still read within its buffer.
    const int len = std::clamp(addr.len, 0, k_xstun_addr_text_size - 1);
    const std::string text(addr.text, strnlen(addr.text, static_cast<size_t>(len)));
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    if (a.s_addr == INADDR_BROADCAST) return false;
    *out = a.s_addr;
    return true;
}

// Value layout: a zero byte, family 1 at byte 1, the port at bytes 2 and 3 copied without any byte
// swap, and the IPv4 address at bytes 4 to 7; decode_address reads back the same offsets.
xstun_attr make_address_attr(uint16_t type, uint32_t ip_network_order, uint16_t port_as_held) {
    xstun_attr attr{};
    attr.type = type;
    attr.value[0] = 0;
    attr.value[1] = 1;  // IPv4
    put16(attr.value + 2, port_as_held);
    std::memcpy(attr.value + 4, &ip_network_order, 4);
    return attr;
}

xstun_attr make_text_attr(uint16_t type, const char* text) {
    xstun_attr attr{};
    attr.type = type;
    // The text is cut at the value size; because the attribute starts zeroed, a shorter text ends
    // in a zero, while one of the full size fills every byte without a terminator.
    if (text) std::memcpy(attr.value, text, strnlen(text, k_xstun_value_size));
    return attr;
}

// Counts up to one character past the maximum, so that an overlong serial number yields a length
// xstun_msg_init rejects instead of one silently cut to fit.
int sn_text_length(const char* sn) {
    return sn ? static_cast<int>(strnlen(sn, k_xstun_sn_max + 1)) : 0;
}

// The peer's field an address attribute fills; null for other attributes.
xstun_addr xstun_peer::*address_field(uint16_t type) {
    switch (type) {
        case k_xstun_attr_local_addr:
            return &xstun_peer::local_addr;
        case k_xstun_attr_predict_addr:
            return &xstun_peer::predict_addr;
        case k_xstun_attr_relay_addr:
            return &xstun_peer::relay_addr;
        case k_xstun_attr_upnp_addr:
            return &xstun_peer::upnp_addr;
        case k_xstun_attr_relayserv_addr:
            return &xstun_peer::relayserv_addr;
        default:
            return nullptr;
    }
}

// Only the types listed here are accepted; any other type, requests included, maps to
// xstun_kind_unknown and makes decoding stop.
int kind_of(uint16_t type) {
    switch (type) {
        case k_xstun_register_resp:
            return xstun_kind_register;
        case k_xstun_pingpong_resp:
            return xstun_kind_pingpong;
        case k_xstun_predict_resp:
            return xstun_kind_predict;
        case k_xstun_ctrling_info:
            return xstun_kind_ctrling_info;
        case k_xstun_ctrlled_info:
            return xstun_kind_ctrlled_info;
        case k_xstun_failure:
            return xstun_kind_failure;
        case k_xstun_relay_auth_ack:
            return xstun_kind_relay_auth;
        case k_xstun_relay_alloc_ack:
            return xstun_kind_relay_alloc;
        case k_xstun_relay_free_ack:
            return xstun_kind_relay_free;
        case k_xstun_relay_add_ack:
            return xstun_kind_relay_add;
        case k_xstun_relay_del_ack:
            return xstun_kind_relay_del;
        case k_xstun_ignored:
            return xstun_kind_ignored;
        default:
            return xstun_kind_unknown;
    }
}

// Differences wrap rather than overflow: the fields come from the network.
int32_t decode_time_diff(const uint8_t* v) {
    const uint64_t first_sec = get64(v + 4);
    const uint64_t first_msec = get64(v + 12);
    const uint64_t second_sec = get64(v + 20);
    const uint64_t second_msec = get32(v + 28);
    const uint64_t diff = (first_sec - second_sec) * 1000u + (first_msec - second_msec);
    return static_cast<int32_t>(static_cast<uint32_t>(diff));
}

// Offsets match the howconn value written by xstun_create_msg_notify_controlled: flags at 0 and 2,
// role at 4, policy at 8, start time at 12 and 16, time path at 20.
void decode_howconn(const uint8_t* v, xstun_peer* peer) {
    peer->is_nated = static_cast<int16_t>(get16(v + 0));
    peer->predict_delta = static_cast<int16_t>(get16(v + 2));
    peer->role = static_cast<int32_t>(get32(v + 4));
    peer->policy = static_cast<int32_t>(get32(v + 8));
    peer->start_time.sec = static_cast<int32_t>(get32(v + 12));
    peer->start_time.msec = static_cast<int32_t>(get32(v + 16));
    peer->time_path = static_cast<int32_t>(get32(v + 20));
}

// The address text is rebuilt from the four address bytes, so len always matches what inet_ntop
// wrote; the port is copied as it arrived and the family byte is not read.
void decode_address(const uint8_t* v, xstun_addr* addr) {
    std::memset(addr->text, 0, sizeof addr->text);
    in_addr a{};
    std::memcpy(&a.s_addr, v + 4, 4);
    inet_ntop(AF_INET, &a, addr->text, sizeof addr->text);
    addr->len = static_cast<int>(std::strlen(addr->text));
    addr->port = get16(v + 2);
}

}  // namespace

// Keeps at most size - 1 characters, so the text always ends in a zero and len is its length.
void xstun_addr_set_text(xstun_addr* addr, const char* text) {
    std::memset(addr->text, 0, sizeof addr->text);
    if (text) std::memcpy(addr->text, text, strnlen(text, k_xstun_addr_text_size - 1));
    addr->len = static_cast<int>(std::strlen(addr->text));
}

// The serial number is cut to k_xstun_sn_max and to its first zero, and upper-cased, so serial
// numbers differing only in letter case give the same id. Each byte outside 1, 3, 7 and 11 is
// fill[i] plus fill[256 / (size - i)], kept to eight bits; those four bytes hold the marker's
// characters.
void xstun_msg_make_tsx_id(const char* sn, int length, uint8_t id[k_xstun_tsx_id_size]) {
    char upper[k_xstun_sn_max + 1] = {};
    const int n = std::clamp(length, 0, k_xstun_sn_max);
    if (sn) std::strncpy(upper, sn, static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');

    uint8_t fill[k_fill_size];
    for (int i = 0; i < k_fill_size; ++i) fill[i] = static_cast<uint8_t>(k_marker[i % 4]);
    // upper holds at most k_xstun_sn_max characters and ends in a zero, so strlen stays within it
    // and the copy never passes the length that was checked.
    std::memcpy(fill, upper, std::strlen(upper));

    for (int i = 0; i < k_xstun_tsx_id_size; ++i) {
        if (i == 1 || i == 3 || i == 7 || i == 11) continue;
        id[i] = static_cast<uint8_t>(fill[i] + fill[k_fill_size / (k_xstun_tsx_id_size - i)]);
    }
    id[1] = static_cast<uint8_t>(k_marker[0]);
    id[3] = static_cast<uint8_t>(k_marker[1]);
    id[7] = static_cast<uint8_t>(k_marker[2]);
    id[11] = static_cast<uint8_t>(k_marker[3]);
}

// The length bound on the serial number is checked before the message is cleared; a rejected call
// leaves the message unchanged.
int xstun_msg_init(xstun_msg* msg, uint16_t type, const char* sn, int length) {
    if (!msg) {
        trav_log(k_log_level, k_sender, "ERROR: xstun_msg_init message is null");
        return -1;
    }
    if (length < 1 || length > k_xstun_sn_max) {
        trav_log(k_log_level, k_sender,
                 "ERROR: xtun_msg_init device sn length[%d] should between(1 - %d)", length,
                 k_xstun_sn_max);
        return -1;
    }
    std::memset(msg, 0, sizeof *msg);
    msg->hdr.type = type;
    msg->hdr.length = 0;
    msg->hdr.magic = k_xstun_magic;
    msg->attr_count = 0;
    xstun_msg_make_tsx_id(sn, length, msg->hdr.tsx_id);
    return 0;
}

int xstun_msg_add_attr(xstun_msg* msg, const xstun_attr* attr) {
    if (!msg) {
        trav_log(k_log_level, k_sender, "ERROR: xstun_msg_add_attr message is null");
        return -1;
    }
    if (!attr) {
        trav_log(k_log_level, k_sender, "ERROR: xstun_msg_add_attr attr is null");
        return -1;
    }
    // Attributes are stored in the order they are added; once the slots are used up, the message
    // is left unchanged.
    if (msg->attr_count >= k_xstun_max_attrs) {
        trav_log(k_log_level, k_sender, "ERROR: xstun_msg_add_attr. max attr number %d\n",
                 k_xstun_max_attrs);
        return -1;
    }
    msg->attrs[msg->attr_count] = *attr;
    ++msg->attr_count;
    return 0;
}

namespace {

// The serial number travels as the whole 32-byte value; sn points at a
// buffer of that size.
int add_sn_attr(xstun_msg* msg, const char* sn) {
    xstun_attr attr{};
    attr.type = k_xstun_attr_sn;
    std::memcpy(attr.value, sn, k_xstun_value_size);
    if (xstun_msg_add_attr(msg, &attr) != 0) {
        trav_log(k_log_level, k_sender, "ERROR: add sn attribute failed");
        return -1;
    }
    return 0;
}

// The two plain requests share their form: the type and the serial number.
int make_sn_request(xstun_msg* msg, uint16_t type, const char* sn, int length, const char* name,
                    const char* init_text) {
    if (!msg) {
        trav_log(k_log_level, k_sender, "ERROR: %s msg is null", name);
        return -1;
    }
    if (!sn || length < 1 || length > k_xstun_sn_max) {
        trav_log(k_log_level, k_sender, "ERROR: %s sn length should between(1 - %d", name,
                 k_xstun_sn_max);
        return -1;
    }
    if (xstun_msg_init(msg, type, sn, length) != 0) {
        trav_log(k_log_level, k_sender, "%s", init_text);
        return -1;
    }
    return add_sn_attr(msg, sn);
}

}  // namespace

int xstun_creagte_msg_request_pingpong(xstun_msg* msg, const char* sn, int length) {
    return make_sn_request(msg, k_xstun_pingpong, sn, length, "xstun_creagte_msg_request_pingpong",
                           "ERROR: create request pingpong message init failed");
}

int xstun_create_msg_request_predict(xstun_msg* msg, const char* sn, int length) {
    return make_sn_request(msg, k_xstun_predict, sn, length, "xstun_create_msg_request_predict",
                           "ERROR: create request predict message init failed");
}

// A null message is refused inside xstun_msg_init. The attributes follow a fixed order: serial
// number, local, predict, relay-server, relay and UPnP addresses, then howconn; the first address
// that is not valid IPv4 text ends the call with -1 and leaves a partly filled message.
int xstun_create_msg_notify_controlled(xstun_msg* msg, const char* sn, int length,
                                       const xstun_peer* peer) {
    if (!peer || !sn || xstun_msg_init(msg, k_xstun_notify_controlled, sn, length) != 0) {
        trav_log(k_log_level, k_sender, "ERROR: initialize notify controlled message failed");
        return -1;
    }
    if (add_sn_attr(msg, sn) != 0) return -1;

    struct address_step {
        uint16_t type;
        const xstun_addr* addr;
        const char* parse_text;
        const char* add_text;
    };
    const address_step steps[] = {
        {k_xstun_attr_local_addr, &peer->local_addr,
         "ERROR: xstun_create_msg_notify_ctrolled local ip address %s",
         "ERROR: xstun_create_msg_notify_ctrolled add local transport attr failed"},
        {k_xstun_attr_predict_addr, &peer->predict_addr,
         "ERROR: xstun_create_msg_notify_ctrolled predict ip address %s",
         "ERROR: xstun_create_msg_notify_ctrolled add predict transport attr failed"},
        {k_xstun_attr_relayserv_addr, &peer->relayserv_addr,
         "ERROR: xstun_create_msg_notify_ctrolled relay server ip address %s",
         "ERROR: xstun_create_msg_notify_ctrolled add relay server transport attr failed"},
        {k_xstun_attr_relay_addr, &peer->relay_addr,
         "ERROR: xstun_create_msg_notify_ctrolled relay ip address %s",
         "ERROR: xstun_create_msg_notify_ctrolled add relay transport attr failed"},
        {k_xstun_attr_upnp_addr, &peer->upnp_addr,
         "ERROR: xstun_create_msg_notify_controlled upnp ip address %s",
         "ERROR: add upnp message attribute failed"},
    };
    for (const address_step& step : steps) {
        uint32_t ip = 0;
        // parse_ipv4 refuses empty or non-IPv4 text and the broadcast address, so every address
        // listed must be filled with a real IPv4 address before this message can be built.
        if (!parse_ipv4(*step.addr, &ip)) {
            trav_log(k_log_level, k_sender, step.parse_text,
                     std::string(step.addr->text, strnlen(step.addr->text, sizeof step.addr->text))
                         .c_str());
            return -1;
        }
        if (step.type == k_xstun_attr_upnp_addr)
            std::printf("_______________upnp_ip:%.*s_-\n", k_xstun_addr_text_size, step.addr->text);
        const xstun_attr attr = make_address_attr(step.type, ip, step.addr->port);
        if (xstun_msg_add_attr(msg, &attr) != 0) {
            trav_log(k_log_level, k_sender, "%s", step.add_text);
            return -1;
        }
    }

    // Uses the offsets decode_howconn reads; bytes 12 to 19, which it reads as the start time,
    // stay zero from the cleared attribute.
    xstun_attr how{};
    how.type = k_xstun_attr_howconn;
    put16(how.value + 0, static_cast<uint16_t>(peer->is_nated));
    put16(how.value + 2, static_cast<uint16_t>(peer->predict_delta));
    put32(how.value + 4, static_cast<uint32_t>(peer->role));
    put32(how.value + 8, static_cast<uint32_t>(peer->policy));
    put32(how.value + 20, static_cast<uint32_t>(peer->time_path));
    if (xstun_msg_add_attr(msg, &how) != 0) {
        trav_log(k_log_level, k_sender, "ERROR: add howconn message attribute failed");
        return -1;
    }
    return 0;
}

// Adds the two texts, the serial number as text and the counters, in that order. A null or
// overlong serial number fails in xstun_msg_init.
int xstun_msg_make_report(xstun_msg* msg, const char* sn, const char* text1, const char* text2,
                          int16_t own_delta, int16_t remote_delta, uint32_t elapsed_ms,
                          uint32_t constant, int32_t status) {
    if (xstun_msg_init(msg, k_xstun_report, sn, sn_text_length(sn)) != 0) return -1;
    const xstun_attr t1 = make_text_attr(k_xstun_attr_report_text1, text1);
    const xstun_attr t2 = make_text_attr(k_xstun_attr_report_text2, text2);
    const xstun_attr sn_attr = make_text_attr(k_xstun_attr_sn, sn);
    // Counter layout: status at 0, constant at 4, the two deltas sign-extended to 32 bits at 8 and
    // 12, and elapsed milliseconds at 16.
    xstun_attr counters{};
    counters.type = k_xstun_attr_report_counters;
    put32(counters.value + 0, static_cast<uint32_t>(status));
    put32(counters.value + 4, constant);
    put32(counters.value + 8, static_cast<uint32_t>(static_cast<int32_t>(own_delta)));
    put32(counters.value + 12, static_cast<uint32_t>(static_cast<int32_t>(remote_delta)));
    put32(counters.value + 16, elapsed_ms);
    for (const xstun_attr* a :
         std::initializer_list<const xstun_attr*>{&t1, &t2, &sn_attr, &counters})
        if (xstun_msg_add_attr(msg, a) != 0) return -1;
    return 0;
}

// Fills the value at offsets 4, 12, 20 and 28, the same ones decode_time_diff reads, and leaves
// the first four bytes zero.
int xstun_msg_add_time(xstun_msg* msg, int64_t first_sec, int64_t first_msec, int64_t second_sec,
                       int64_t second_msec) {
    xstun_attr attr{};
    attr.type = k_xstun_attr_time;
    put64(attr.value + 4, static_cast<uint64_t>(first_sec));
    put64(attr.value + 12, static_cast<uint64_t>(first_msec));
    put64(attr.value + 20, static_cast<uint64_t>(second_sec));
    put32(attr.value + 28, static_cast<uint32_t>(second_msec));
    return xstun_msg_add_attr(msg, &attr);
}

// Returns 1 only for a response-type message with the protocol's magic whose transaction id equals
// the one this serial number yields; anything else, a null message included, gives 0.
int xstun_msg_peer_check(const xstun_msg* msg, const char* sn, int length) {
    if (!msg) return 0;
    if (!(msg->hdr.type & k_xstun_response_bit)) {
        trav_log(k_log_level, k_sender,
                 "WARN: xstun_msg_peer_check, we only support message type BINDING RESPONSE now. "
                 "hdr.type = %d[0x%x]",
                 msg->hdr.type, msg->hdr.type);
        return 0;
    }
    if (msg->hdr.magic != k_xstun_magic) {
        trav_log(k_log_level, k_sender, "WARN: xstun_msg_peer_check, message magic[%d] error",
                 static_cast<int>(msg->hdr.magic));
        return 0;
    }
    uint8_t id[k_xstun_tsx_id_size];
    xstun_msg_make_tsx_id(sn, length, id);
    if (std::memcmp(id, msg->hdr.tsx_id, sizeof id) != 0) {
        trav_log(k_log_level, k_sender, "WARN: xstun_msg_peer_check, message tsx_id error");
        return 0;
    }
    return 1;
}

// A message that fails the check or has an unlisted type gives xstun_kind_unknown before any
// output is touched. After that, attributes are decoded in order, so a serial-number mismatch
// found partway through returns xstun_kind_unknown with the outputs of earlier attributes already
// written.
int xstun_msg_peer_decode(const xstun_msg* msg, const char* sn, int length,
                          uint8_t mapped[k_xstun_mapped_size], uint32_t* servid,
                          int32_t* time_diff_ms, xstun_peer* peer) {
    if (!xstun_msg_peer_check(msg, sn, length)) {
        trav_log(k_log_level, k_sender, "WARN: xstun_msg_peer_decode failed");
        return xstun_kind_unknown;
    }
    const int kind = kind_of(msg->hdr.type);
    if (kind == xstun_kind_unknown) {
        trav_log(k_log_level, k_sender,
                 "ERROR: xstun_msg_peer_decode receive UNKNOWN message. message header type: 0x%x",
                 msg->hdr.type);
        return xstun_kind_unknown;
    }
    // The count comes from the network: never past the ten slots.
    const uint32_t count = std::min<uint32_t>(msg->attr_count, k_xstun_max_attrs);
    const int expected_len = std::clamp(length, 0, k_xstun_sn_max);
    for (uint32_t i = 0; i < count; ++i) {
        const xstun_attr& attr = msg->attrs[i];
        const uint8_t* v = attr.value;
        if (attr.type == k_xstun_attr_mapped) {
            if (mapped) std::memcpy(mapped, v, k_xstun_mapped_size);
        } else if (xstun_addr xstun_peer::*field = address_field(attr.type)) {
            if (peer) decode_address(v, &(peer->*field));
        } else if (attr.type == k_xstun_attr_sn) {
            // The value need not end in a zero: compare within its 32 bytes.
            const size_t got = strnlen(reinterpret_cast<const char*>(v), k_xstun_value_size);
            // The lengths must match as well as the bytes: a received "AB12" checked against the
            // expected "AB123" is refused even though its bytes are the same.
            if (got != static_cast<size_t>(expected_len) || !sn || std::memcmp(v, sn, got) != 0) {
                trav_log(k_log_level, k_sender, "ERROR xstun_msg_peer_decode peer uri error");
                return xstun_kind_unknown;
            }
        } else if (attr.type == k_xstun_attr_howconn) {
            if (peer) decode_howconn(v, peer);
        } else if (attr.type == k_xstun_attr_servid) {
            if (servid) *servid = get32(v);
        } else if (attr.type == k_xstun_attr_time) {
            if (time_diff_ms) *time_diff_ms = decode_time_diff(v);
        } else {
            trav_log(k_log_level, k_sender,
                     "WARN: xstun_msg_peer_decode receive UNKNOWN  ATTRIBUTE[0x%x]\n", attr.type);
        }
    }
    return kind;
}

// Maps the policy number carried in the howconn attribute to a log text; any number not listed
// gives the unknown text.
const char* xstun_policy_name(int policy) {
    switch (policy) {
        case 0:
            return "default policy(upnp -> relay -> simul)";
        case 1:
            return "controlling connects controlled's upnp address";
        case 2:
            return "controlled connects controlling's upnp address";
        case 3:
            return "controlling passive open, controlled active connect";
        case 4:
            return "controlled passive open, controlling active connect";
        case 5:
            return "controlling and controlled simultaneous open";
        case 6:
            return "upnp -> relay";
        case 7:
            return "upnp -> simul";
        case 50:
            return "upnp -> simul -> relay";
        case 51:
            return "upnp -> relay -> simul";
        default:
            return "unknown connect policy";
    }
}

// Logs every address except the local one; its port is shown as held and then converted from
// network order to host order.
void xstun_dump_peer(const xstun_peer* peer) {
    if (!peer) return;
    const struct {
        const char* name;
        const xstun_addr* addr;
    } lines[] = {{"predict-addr", &peer->predict_addr},
                 {"relayserv-addr", &peer->relayserv_addr},
                 {"relay-addr", &peer->relay_addr},
                 {"upnp-addr", &peer->upnp_addr}};
    for (const auto& line : lines) {
        // Clamping the length keeps the %.*s print within the text buffer even when len holds an
        // odd value.
        const int len = std::clamp(line.addr->len, 0, k_xstun_addr_text_size - 1);
        trav_log(k_log_level, k_sender, "   %-17sip: %.*s, port: %5d[host: %5d]", line.name, len,
                 line.addr->text, line.addr->port, ntohs(line.addr->port));
    }
    trav_log(k_log_level, k_sender, "   is_nated: %s, predict_delta: %d, time_path: %d",
             peer->is_nated ? "yes" : "no", peer->predict_delta, peer->time_path);
    trav_log(k_log_level, k_sender, "   policy: %s", xstun_policy_name(peer->policy));
    trav_log(k_log_level, k_sender, "   start time[natserver time]: %d:%d\n", peer->start_time.sec,
             peer->start_time.msec);
}
