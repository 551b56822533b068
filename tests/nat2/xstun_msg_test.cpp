/*
 * Checks the xstun message builders and decoder byte for byte. golden() lays out a 384-byte image
 * that must equal the raw bytes of an xstun_msg, so any change in layout, field order or byte
 * order shows up as a mismatch. The fixture installs a log sink that captures every trav_log line,
 * so tests can assert on the exact error and warning texts. Builder tests use the serial "ABC123",
 * whose transaction id is pinned by k_abc123_id. Decoder tests build server messages with
 * xstun_msg_init, append attributes through small helpers, and then read the decoded kind, the
 * outputs and the peer fields.
 */
#include "nat2/pj2/xstun_msg.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "nat2/pj2/trav_log.h"

namespace {

// A golden message: 384 zero bytes with the listed runs filled in.
struct run_t {
    // The offset in the image where this run's bytes begin; at + bytes.size() must not pass 384.
    size_t at;
    std::vector<uint8_t> bytes;
};
std::vector<uint8_t> golden(std::initializer_list<run_t> runs) {
    std::vector<uint8_t> m(384, 0);
    // Where runs overlap, later ones overwrite earlier ones; offsets left out stay zero.
    for (const run_t& r : runs) std::copy(r.bytes.begin(), r.bytes.end(), m.begin() + r.at);
    return m;
}
std::vector<uint8_t> text32(const char* t) {
    std::vector<uint8_t> v(32, 0);
    // memcpy copies strlen(t) bytes with no bound, so t must be at most 32 characters; the rest
    // stays zero.
    std::memcpy(v.data(), t, std::strlen(t));
    return v;
}
std::vector<uint8_t> bytes_of(const xstun_msg& m) {
    const auto* p = reinterpret_cast<const uint8_t*>(&m);
    // The whole object is copied, padding included, so the comparison also requires every byte the
    // image leaves at zero to be zero, and sizeof m to be 384.
    return std::vector<uint8_t>(p, p + sizeof m);
}

// Transaction id of "ABC123": fill = "ABC123" then the marker "wmkt" from
// index 6 on; id[n] = fill[n] + fill[256 / (12 - n)].
const std::vector<uint8_t> k_abc123_id = {0xAE, 0x77, 0xB0, 0x6D, 0xA9, 0xAA,
                                          0xD6, 0x6B, 0xEE, 0xDA, 0xE2, 0x74};
// The four bytes that every built message carries at offset 4.
const std::vector<uint8_t> k_magic = {0x42, 0xA4, 0x12, 0x21};

// A serial number as the requests take it: a zero-padded 32-byte buffer.
struct sn_buf {
    char b[32] = {};
    // strncpy zero-fills the rest of b; a text of 32 or more characters leaves no terminator, so
    // callers pass the length separately.
    explicit sn_buf(const char* t) { std::strncpy(b, t, sizeof b); }
};

class xstun_msg_test : public ::testing::Test {
protected:
    void SetUp() override {
        // Captures lines only for this test; TearDown removes the sink, so later tests do not
        // write into a destroyed fixture.
        trav_log_set_sink(
            [this](int, const std::string&, const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override { trav_log_set_sink(nullptr); }
    bool logged(const std::string& part) const {
        // A substring match over every captured line.
        for (const std::string& l : log_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> log_;
};

// Fixed peer for the notify golden message. The local, predict and relay server ports are stored
// in network order, while the relay and upnp ports are stored as host numbers. The golden bytes
// show this, for example 12345 = 0x3039 as 0x39 0x30.
xstun_peer sample_peer() {
    xstun_peer p{};
    xstun_addr_set_text(&p.local_addr, "192.0.2.10");
    p.local_addr.port = htons(5000);
    xstun_addr_set_text(&p.predict_addr, "198.51.100.7");
    p.predict_addr.port = htons(5001);
    xstun_addr_set_text(&p.relayserv_addr, "0.0.0.0");
    p.relayserv_addr.port = htons(9768);
    xstun_addr_set_text(&p.relay_addr, "127.0.0.1");
    p.relay_addr.port = 9768;
    xstun_addr_set_text(&p.upnp_addr, "203.0.113.77");
    p.upnp_addr.port = 12345;
    p.predict_delta = -3;
    p.role = 1;
    p.policy = 7;
    p.time_path = 42;
    return p;
}

TEST_F(xstun_msg_test, golden_requests) {
    const sn_buf sn("ABC123");
    // One message is reused by every builder below; since unlisted bytes must be zero, each
    // builder has to clear the whole message, not only the fields it writes.
    xstun_msg m;

    ASSERT_EQ(0, xstun_creagte_msg_request_pingpong(&m, sn.b, 6));
    EXPECT_EQ(golden({{0, {0x02, 0x80}},
                      {4, k_magic},
                      {8, k_abc123_id},
                      {20, {1}},
                      {24, {0x04, 0xC0}},
                      {28, text32("ABC123")}}),
              bytes_of(m));

    ASSERT_EQ(0, xstun_create_msg_request_predict(&m, sn.b, 6));
    // Appends to the predict request built just above, so its image holds both the builder's
    // fields and the time.
    ASSERT_EQ(0, xstun_msg_add_time(&m, 1700000000, 123, 0, 0));
    EXPECT_EQ(golden({{0, {0x03, 0x80}},
                      {4, k_magic},
                      {8, k_abc123_id},
                      {20, {2}},
                      {24, {0x04, 0xC0}},
                      {28, text32("ABC123")},
                      {60, {0x07, 0xC0}},
                      {68, {0x00, 0xF1, 0x53, 0x65}},  // 1700000000 seconds, 64-bit LE
                      {76, {123}}}),
              bytes_of(m));

    const xstun_peer p = sample_peer();
    ASSERT_EQ(0, xstun_create_msg_notify_controlled(&m, sn.b, 6, &p));
    EXPECT_EQ(golden({{0, {0x04, 0x80}},
                      {4, k_magic},
                      {8, k_abc123_id},
                      {20, {7}},
                      {24, {0x04, 0xC0}},
                      {28, text32("ABC123")},
                      // local: port held in network order -> big-endian bytes
                      {60, {0x00, 0xC0, 0, 0, 0, 1, 0x13, 0x88, 192, 0, 2, 10}},
                      {96, {0x01, 0xC0, 0, 0, 0, 1, 0x13, 0x89, 198, 51, 100, 7}},
                      {132, {0x08, 0xC0, 0, 0, 0, 1, 0x26, 0x28, 0, 0, 0, 0}},
                      // relay: port held as a host number -> little-endian bytes
                      {168, {0x02, 0xC0, 0, 0, 0, 1, 0x28, 0x26, 127, 0, 0, 1}},
                      {204, {0x03, 0xC0, 0, 0, 0, 1, 0x39, 0x30, 203, 0, 113, 77}},
                      {240, {0x05, 0xC0, 0, 0, 0, 0, 0xFD, 0xFF, 1, 0, 0, 0, 7, 0, 0, 0}},
                      {264, {42}}}),
              bytes_of(m));

    // The report takes the serial as a string, with no length argument.
    ASSERT_EQ(0, xstun_msg_make_report(&m, "ABC123", "127.0.0.1", "127.0.0.1", -3, 1, 1234, 1, 5));
    EXPECT_EQ(
        golden({{0, {0x08, 0x80}},
                {4, k_magic},
                {8, k_abc123_id},
                {20, {4}},
                {24, {0x0B, 0xC0}},
                {28, text32("127.0.0.1")},
                {60, {0x0A, 0xC0}},
                {64, text32("127.0.0.1")},
                {96, {0x04, 0xC0}},
                {100, text32("ABC123")},
                {132, {0x0E, 0xC0}},
                {136, {5, 0, 0, 0, 1, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xD2, 0x04}}}),
        bytes_of(m));
}

TEST_F(xstun_msg_test, transaction_id_depends_on_the_upper_cased_serial_only) {
    uint8_t upper[12], lower[12], mixed[12];
    // Upper-, lower- and mixed-case serials must yield identical ids, the same bytes as
    // k_abc123_id.
    xstun_msg_make_tsx_id("ABC123", 6, upper);
    xstun_msg_make_tsx_id("abc123", 6, lower);
    xstun_msg_make_tsx_id("aBc123", 6, mixed);
    EXPECT_EQ(0, std::memcmp(upper, lower, 12));
    EXPECT_EQ(0, std::memcmp(upper, mixed, 12));
    EXPECT_EQ(k_abc123_id, std::vector<uint8_t>(upper, upper + 12));
    // The marker letters must sit at indices 1, 3, 7 and 11 for a one-character serial, a full
    // 32-character one and a mixed one.
    for (const char* sn : {"Z", "0123456789abcdefghijklmnopqrstuv", "qv-cam-77"}) {
        uint8_t id[12];
        xstun_msg_make_tsx_id(sn, static_cast<int>(std::strlen(sn)), id);
        EXPECT_EQ('w', id[1]);
        EXPECT_EQ('m', id[3]);
        EXPECT_EQ('k', id[7]);
        EXPECT_EQ('t', id[11]);
    }
}

TEST_F(xstun_msg_test, limits_of_the_builders) {
    xstun_msg m;
    // An eleventh attribute is refused and the count stays 10.
    ASSERT_EQ(0, xstun_msg_init(&m, 0x8002, "ABC", 3));
    xstun_attr a{};
    a.type = 0xC00B;
    // The same attribute added ten times is accepted each time; duplicates are not rejected.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(0, xstun_msg_add_attr(&m, &a));
    EXPECT_EQ(-1, xstun_msg_add_attr(&m, &a));
    EXPECT_EQ(10u, m.attr_count);
    EXPECT_TRUE(logged("ERROR: xstun_msg_add_attr. max attr number 10"));
    // A null message or attribute is refused with -1.
    EXPECT_EQ(-1, xstun_msg_add_attr(nullptr, &a));
    EXPECT_EQ(-1, xstun_msg_add_attr(&m, nullptr));

    // Serial numbers of 0 and 33 characters are refused by every builder.
    char sn33[40] = {};
    // sn33 holds 40 bytes, so after the 33 letters it still ends in zeros; lengths 0 and 33 both
    // fall outside the accepted range of 1 to 32.
    std::memset(sn33, 'A', 33);
    const xstun_peer p = sample_peer();
    for (int len : {0, 33}) {
        SCOPED_TRACE(len);
        EXPECT_EQ(-1, xstun_msg_init(&m, 0x8002, sn33, len));
        EXPECT_EQ(-1, xstun_creagte_msg_request_pingpong(&m, sn33, len));
        EXPECT_EQ(-1, xstun_create_msg_request_predict(&m, sn33, len));
        EXPECT_EQ(-1, xstun_create_msg_notify_controlled(&m, sn33, len, &p));
    }
    EXPECT_EQ(-1, xstun_msg_make_report(&m, sn33, "a", "b", 0, 0, 0, 1, 0));
    // Only one error text is checked, so any of the calls above may have logged it.
    EXPECT_TRUE(logged("ERROR: xtun_msg_init device sn length[33] should between(1 - 32)"));
    EXPECT_EQ(-1, xstun_creagte_msg_request_pingpong(nullptr, "ABC", 3));
    EXPECT_TRUE(logged("ERROR: xstun_creagte_msg_request_pingpong msg is null"));
}

TEST_F(xstun_msg_test, notify_refuses_addresses_that_are_no_ipv4) {
    const sn_buf sn("ABC123");
    struct case_t {
        xstun_addr xstun_peer::*field;
        const char* text;
        const char* log;
    } cases[] = {
        {&xstun_peer::local_addr, "nowhere", "local ip address nowhere"},
        {&xstun_peer::predict_addr, "255.255.255.255", "predict ip address 255.255.255.255"},
        {&xstun_peer::relayserv_addr, "1.2.3", "relay server ip address 1.2.3"},
        {&xstun_peer::relay_addr, "", "relay ip address"},
        {&xstun_peer::upnp_addr, "999.0.0.1", "upnp ip address 999.0.0.1"},
    };
    // Each row breaks one address of an otherwise valid peer. The member pointer selects which
    // address, and the log must name it; log_ is cleared first so one row's text cannot satisfy
    // another row's check.
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.log);
        xstun_peer p = sample_peer();
        xstun_addr_set_text(&(p.*c.field), c.text);
        xstun_msg m;
        log_.clear();
        EXPECT_EQ(-1, xstun_create_msg_notify_controlled(&m, sn.b, 6, &p));
        EXPECT_TRUE(logged(c.log));
    }
    // No mapping: "0.0.0.0" with port 0 builds normally.
    xstun_peer p = sample_peer();
    xstun_addr_set_text(&p.upnp_addr, "0.0.0.0");
    p.upnp_addr.port = 0;
    xstun_msg m;
    EXPECT_EQ(0, xstun_create_msg_notify_controlled(&m, sn.b, 6, &p));
    // Seven attributes, the same count as the full golden notify, so the zero upnp address is
    // still written and not dropped.
    EXPECT_EQ(7u, m.attr_count);
}

// A message as the server would send it to camera "ABC123".
xstun_msg server_msg(uint16_t type) {
    xstun_msg m;
    // Only the header is built; the message carries the given type and ABC123's transaction id, so
    // the peer check can accept it.
    xstun_msg_init(&m, type, "ABC123", 6);
    return m;
}
void add(xstun_msg& m, uint16_t type, std::initializer_list<uint8_t> value) {
    xstun_attr a{};
    a.type = type;
    // The value is copied into a zeroed attribute; a refused add beyond ten attributes is silently
    // ignored here.
    std::copy(value.begin(), value.end(), a.value);
    xstun_msg_add_attr(&m, &a);
}
void add_sn(xstun_msg& m, const char* sn) {
    xstun_attr a{};
    a.type = k_xstun_attr_sn;
    // Copies at most 32 characters with no terminator, as a full-length serial would be stored.
    std::memcpy(a.value, sn, strnlen(sn, 32));
    xstun_msg_add_attr(&m, &a);
}

TEST_F(xstun_msg_test, decoding_kinds) {
    const struct {
        uint16_t type;
        int kind;
    } table[] = {{0x8101, 33},  {0x8102, 32},  {0x8103, 34},  {0x8104, 35},  {0x8105, 36},
                 {0x8107, 166}, {0x8181, 160}, {0x8182, 161}, {0x8183, 162}, {0x8189, 163},
                 {0x818A, 164}, {0x81E0, 165}, {0x8106, 1},   {0x8002, 1},   {0x8003, 1}};
    // All output pointers are null, so decoding only for the kind must tolerate them; 0x8106,
    // 0x8002 and 0x8003 give 1, the same result as a foreign serial below.
    for (const auto& row : table) {
        SCOPED_TRACE(row.type);
        const xstun_msg m = server_msg(row.type);
        EXPECT_EQ(row.kind,
                  xstun_msg_peer_decode(&m, "ABC123", 6, nullptr, nullptr, nullptr, nullptr));
    }
    // The request class is rejected by the check.
    const xstun_msg request = server_msg(0x8002);
    // 0x8002 fails the check even though the decode table above returns 1 for it.
    EXPECT_EQ(0, xstun_msg_peer_check(&request, "ABC123", 6));
    EXPECT_TRUE(logged("we only support message type BINDING RESPONSE now"));
    // Wrong magic, or the id of another camera.
    xstun_msg bad_magic = server_msg(0x8103);
    // Only the magic is changed, and that alone fails the check.
    bad_magic.hdr.magic = 0x2112A443;
    EXPECT_EQ(0, xstun_msg_peer_check(&bad_magic, "ABC123", 6));
    const xstun_msg other = server_msg(0x8103);
    EXPECT_EQ(0, xstun_msg_peer_check(&other, "XYZ999", 6));
    // The lower-case serial passes, in line with the transaction id being built from the
    // upper-cased serial.
    EXPECT_EQ(1, xstun_msg_peer_check(&other, "abc123", 6));
}

TEST_F(xstun_msg_test, decoding_fills_the_outputs) {
    xstun_msg m = server_msg(0x8105);
    add_sn(m, "ABC123");
    add(m, 0x0001, {0, 1, 0x13, 0x88, 198, 51, 100, 7});
    add(m, 0xC001, {0, 1, 0x13, 0x89, 203, 0, 113, 5});
    // servid is read as a little-endian 32-bit value: 0x2A gives 42.
    add(m, 0xC006, {0x2A, 0, 0, 0});
    // first 10 s 500 ms, second 9 s 800 ms: 700 ms.
    add(m, 0xC007, {0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0xF4, 1, 0, 0,
                    0, 0, 0, 0, 9,  0, 0, 0, 0, 0, 0, 0, 0x20, 3, 0, 0});
    add(m, 0xC0FF, {1});  // unknown: logged and skipped
    // The expected values below follow its layout: is_nated 1, predict_delta -2 as 0xFE 0xFF, role
    // 2, policy 5, start 16 s and 300 ms (0x012C), then time_path 9.
    add(m, 0xC005, {1, 0, 0xFE, 0xFF, 2, 0, 0, 0, 5, 0, 0, 0, 0x10, 0, 0, 0, 0x2C, 1, 0, 0, 9});

    uint8_t mapped[20] = {};
    uint32_t servid = 0;
    int32_t diff = 0;
    xstun_peer peer{};
    // Attributes are decoded in order, and the unknown one in the middle does not stop the rest.
    EXPECT_EQ(36, xstun_msg_peer_decode(&m, "ABC123", 6, mapped, &servid, &diff, &peer));
    EXPECT_EQ(0x13, mapped[2]);
    EXPECT_EQ(7, mapped[7]);
    EXPECT_EQ(42u, servid);
    EXPECT_EQ(700, diff);
    EXPECT_STREQ("203.0.113.5", peer.predict_addr.text);
    EXPECT_EQ(11, peer.predict_addr.len);
    EXPECT_EQ(htons(5001), peer.predict_addr.port);
    EXPECT_EQ(1, peer.is_nated);
    EXPECT_EQ(-2, peer.predict_delta);
    EXPECT_EQ(2, peer.role);
    EXPECT_EQ(5, peer.policy);
    EXPECT_EQ(16, peer.start_time.sec);
    EXPECT_EQ(300, peer.start_time.msec);
    EXPECT_EQ(9, peer.time_path);
    EXPECT_TRUE(logged("WARN: xstun_msg_peer_decode receive UNKNOWN  ATTRIBUTE[0xc0ff]"));
}

TEST_F(xstun_msg_test, a_foreign_serial_number_stops_decoding) {
    xstun_msg m = server_msg(0x8105);
    add(m, 0x0001, {0, 1, 0x13, 0x88, 1, 2, 3, 4});
    add_sn(m, "XYZ999");
    // This servid attribute comes after the foreign serial.
    add(m, 0xC006, {7});
    uint8_t mapped[20] = {};
    uint32_t servid = 99;
    EXPECT_EQ(1, xstun_msg_peer_decode(&m, "ABC123", 6, mapped, &servid, nullptr, nullptr));
    EXPECT_EQ(4, mapped[7]);  // read before the serial number
    EXPECT_EQ(99u, servid);   // never read
    EXPECT_TRUE(logged("ERROR xstun_msg_peer_decode peer uri error"));

    // A value of 32 characters without a zero is compared within its 32 bytes.
    const char full[] = "0123456789ABCDEF0123456789ABCDEF";
    xstun_msg f;
    xstun_msg_init(&f, 0x8103, full, 32);
    add_sn(f, full);
    // An equal 32-character serial matches; length 31 fails, so the compared length must cover the
    // whole stored value.
    EXPECT_EQ(34, xstun_msg_peer_decode(&f, full, 32, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, xstun_msg_peer_decode(&f, full, 31, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(xstun_msg_test, a_count_beyond_ten_reads_ten_slots) {
    xstun_msg m = server_msg(0x8104);
    add(m, 0xC006, {5});
    // The count is corrupted to its maximum; decoding must stop at the ten slots the message
    // holds, and the one real attribute is still read.
    m.attr_count = 0xFFFFFFFF;
    uint32_t servid = 0;
    EXPECT_EQ(35, xstun_msg_peer_decode(&m, "ABC123", 6, nullptr, &servid, nullptr, nullptr));
    EXPECT_EQ(5u, servid);
}

TEST_F(xstun_msg_test, policy_names_and_dump) {
    EXPECT_STREQ("upnp -> simul", xstun_policy_name(7));
    EXPECT_STREQ("upnp -> relay -> simul", xstun_policy_name(51));
    EXPECT_STREQ("unknown connect policy", xstun_policy_name(-1));
    // Values with no name, on either side of the named range, get one fixed text.
    EXPECT_STREQ("unknown connect policy", xstun_policy_name(8));
    const xstun_peer p = sample_peer();
    xstun_dump_peer(&p);
    // The dump prints the port as stored, in network order, followed in brackets by its host value
    // 5001.
    EXPECT_TRUE(logged("   predict-addr     ip: 198.51.100.7, port: " +
                       std::to_string(htons(5001)) + "[host:  5001]"));
    EXPECT_TRUE(logged("   is_nated: no, predict_delta: -3, time_path: 42"));
    EXPECT_TRUE(logged("   policy: upnp -> simul"));
}

}  // namespace
