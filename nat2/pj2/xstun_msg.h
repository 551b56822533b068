#pragma once
// The NAT server's messages: one fixed 384-byte record in both directions,
// sent as its memory image (little-endian integers), with a STUN-style
// header and ten fixed attribute slots. Builders return 0 or -1 (and log
// why); decoding never fails outright but yields kind 1 for anything it
// does not accept.

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "messages are exchanged as the little-endian memory image of the record");

inline constexpr uint32_t k_xstun_magic = 0x2112A442;
inline constexpr int k_xstun_max_attrs = 10;
inline constexpr int k_xstun_value_size = 32;
// Serial numbers travel in one attribute value.
inline constexpr int k_xstun_sn_max = 32;
inline constexpr int k_xstun_tsx_id_size = 12;
// What the mapped-address attribute hands out: its first 20 value bytes.
inline constexpr int k_xstun_mapped_size = 20;

// Message types the client sends.
inline constexpr uint16_t k_xstun_pingpong = 0x8002;
inline constexpr uint16_t k_xstun_predict = 0x8003;
inline constexpr uint16_t k_xstun_notify_controlled = 0x8004;
inline constexpr uint16_t k_xstun_report = 0x8008;
// The response class: every type the client accepts has this bit.
inline constexpr uint16_t k_xstun_response_bit = 0x0100;

// Message types the server sends.
inline constexpr uint16_t k_xstun_register_resp = 0x8101;
inline constexpr uint16_t k_xstun_pingpong_resp = 0x8102;
inline constexpr uint16_t k_xstun_predict_resp = 0x8103;
inline constexpr uint16_t k_xstun_ctrling_info = 0x8104;
inline constexpr uint16_t k_xstun_ctrlled_info = 0x8105;
inline constexpr uint16_t k_xstun_failure = 0x8107;
inline constexpr uint16_t k_xstun_relay_auth_ack = 0x8181;
inline constexpr uint16_t k_xstun_relay_alloc_ack = 0x8182;
inline constexpr uint16_t k_xstun_relay_free_ack = 0x8183;
inline constexpr uint16_t k_xstun_relay_add_ack = 0x8189;
inline constexpr uint16_t k_xstun_relay_del_ack = 0x818A;
inline constexpr uint16_t k_xstun_ignored = 0x81E0;

// Message kinds that decoding yields.
enum xstun_kind_t : int {
    xstun_kind_unknown = 1,
    xstun_kind_pingpong = 32,
    xstun_kind_register = 33,
    xstun_kind_predict = 34,
    xstun_kind_ctrling_info = 35,
    xstun_kind_ctrlled_info = 36,
    xstun_kind_relay_auth = 160,
    xstun_kind_relay_alloc = 161,
    xstun_kind_relay_free = 162,
    xstun_kind_relay_add = 163,
    xstun_kind_relay_del = 164,
    xstun_kind_ignored = 165,
    xstun_kind_failure = 166,
};

// Attribute types.
inline constexpr uint16_t k_xstun_attr_mapped = 0x0001;
inline constexpr uint16_t k_xstun_attr_local_addr = 0xC000;
inline constexpr uint16_t k_xstun_attr_predict_addr = 0xC001;
inline constexpr uint16_t k_xstun_attr_relay_addr = 0xC002;
inline constexpr uint16_t k_xstun_attr_upnp_addr = 0xC003;
inline constexpr uint16_t k_xstun_attr_sn = 0xC004;
inline constexpr uint16_t k_xstun_attr_howconn = 0xC005;
inline constexpr uint16_t k_xstun_attr_servid = 0xC006;
inline constexpr uint16_t k_xstun_attr_time = 0xC007;
inline constexpr uint16_t k_xstun_attr_relayserv_addr = 0xC008;
inline constexpr uint16_t k_xstun_attr_report_text2 = 0xC00A;
inline constexpr uint16_t k_xstun_attr_report_text1 = 0xC00B;
inline constexpr uint16_t k_xstun_attr_report_counters = 0xC00E;

struct xstun_attr {
    uint16_t type;
    uint16_t length;  // always 0
    uint8_t value[k_xstun_value_size];
};

struct xstun_msg_hdr {
    uint16_t type;
    uint16_t length;  // always 0
    uint32_t magic;
    uint8_t tsx_id[k_xstun_tsx_id_size];
};

struct xstun_msg {
    xstun_msg_hdr hdr;
    uint32_t attr_count;
    xstun_attr attrs[k_xstun_max_attrs];
};

static_assert(sizeof(xstun_attr) == 36);
static_assert(sizeof(xstun_msg) == 384);

// One address of a side: dotted text (at most 63 characters) and a 16-bit
// port whose byte order the control link decides.
inline constexpr int k_xstun_addr_text_size = 64;
struct xstun_addr {
    char text[k_xstun_addr_text_size];
    int len;
    uint16_t port;
};

// The roles of the two sides of a traversal.
inline constexpr int32_t k_xstun_role_controlling = 1;
inline constexpr int32_t k_xstun_role_controlled = 2;

// The address record of one side of a traversal.
struct xstun_peer {
    xstun_addr local_addr;
    xstun_addr predict_addr;  // as the server saw the side: the base of port prediction
    xstun_addr relayserv_addr;
    xstun_addr relay_addr;
    xstun_addr upnp_addr;  // port 0 when the side has no mapping
    int16_t is_nated;
    int16_t predict_delta;  // step between successive mapped ports of the side's NAT
    int32_t role;           // k_xstun_role_*
    int32_t policy;
    struct {
        int32_t sec;
        int32_t msec;
    } start_time;       // agreed start in the server's clock
    int32_t time_path;  // ms the side's control link took to connect
};

// Replaces the address text (cut to 63 characters) and keeps the port.
void xstun_addr_set_text(xstun_addr* addr, const char* text);

void xstun_msg_make_tsx_id(const char* sn, int length, uint8_t id[k_xstun_tsx_id_size]);
int xstun_msg_init(xstun_msg* msg, uint16_t type, const char* sn, int length);
int xstun_msg_add_attr(xstun_msg* msg, const xstun_attr* attr);

// sn is a 32-byte buffer (the attribute value); length the text in it.
int xstun_creagte_msg_request_pingpong(xstun_msg* msg, const char* sn, int length);
int xstun_create_msg_request_predict(xstun_msg* msg, const char* sn, int length);
int xstun_create_msg_notify_controlled(xstun_msg* msg, const char* sn, int length,
                                       const xstun_peer* peer);
int xstun_msg_make_report(xstun_msg* msg, const char* sn, const char* text1, const char* text2,
                          int16_t own_delta, int16_t remote_delta, uint32_t elapsed_ms,
                          uint32_t constant, int32_t status);
// The time attribute: first and second time as seconds and milliseconds.
int xstun_msg_add_time(xstun_msg* msg, int64_t first_sec, int64_t first_msec, int64_t second_sec,
                       int64_t second_msec);

// 1 when the message is a response of the expected camera, else 0.
int xstun_msg_peer_check(const xstun_msg* msg, const char* sn, int length);
// The message kind; outputs (any may be null) are filled from the attributes
// present and keep their values otherwise.
int xstun_msg_peer_decode(const xstun_msg* msg, const char* sn, int length,
                          uint8_t mapped[k_xstun_mapped_size], uint32_t* servid,
                          int32_t* time_diff_ms, xstun_peer* peer);

const char* xstun_policy_name(int policy);
void xstun_dump_peer(const xstun_peer* peer);
