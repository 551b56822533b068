// The frame of the device protocol: header check, message classes, the
// version-1 matching table, serial matching, and the bytes a port writes.

#include <gtest/gtest.h>
#include <poll.h>

#include <cstring>
#include <string>

#include "bas/mem.h"
#include "net/net_port.h"
#include "net/protocol.h"
#include "net/pu_proxy.h"
#include "net/support/port_env.h"

namespace {

using namespace session_test;

// Each limit is tested from both sides: a length of 0x1000000 is accepted and 0x1000001 is
// rejected. Set bits 24 and 30 are rejected, while bits 16-23 and the reply bit 31 are not.
TEST(WireFormat, BadHeaderBoundaries) {
    struct row {
        uint32_t command;
        uint32_t length;
        bool bad;
    };
    const row rows[] = {
        {0x00000101, 0x1000000, false},                          // the largest body
        {0x00000101, 0x1000001, true},                           // one byte more
        {0x01000101, 0, true},                                   // bit 24
        {0x40000101, 0, true},                                   // bit 30
        {0x7F000000, 0, true},          {0x00FF0101, 0, false},  // bits 16-23 pass the check
        {0x80000101, 0, false},                                  // the reply bit
        {0x80FF0101, 0xFFFFFFFF, true},
    };
    // Every row is checked against both versions, so the two versions must agree on what makes a
    // header bad.
    for (const row& r : rows) {
        const header_t h{r.command, r.length, 0, 0};
        EXPECT_EQ(qv_v1_protocol::is_bad_header(h), r.bad)
            << std::hex << r.command << " " << r.length;
        EXPECT_EQ(qv_v2_protocol::is_bad_header(h), r.bad)
            << std::hex << r.command << " " << r.length;
    }
}

// A row gives one command word with its expected request and long-live flags. Bits 16-23 are
// varied to show that they take no part in either decision.
TEST(WireFormat, Classification) {
    struct row {
        uint32_t command;
        bool request;
        bool longlive;
    };
    const row rows[] = {
        {0x00000102, false, false},  // stream code without the reply bit: never a request
        {0x80000102, false, false}, {0x00000202, false, false},
        {0x0000060C, false, false}, {0x00000703, false, false},
        {0x00000704, false, false}, {0x00000804, false, false},
        {0x00001002, false, false}, {0x00000401, true, false},  // device-initiated request
        {0x80000401, false, false},                             // reply
        {0x00000101, true, true},   {0x80000101, false, true},
        {0x00000201, true, true},   {0x00000301, true, true},
        {0x00000702, true, true},   {0x00000803, true, true},
        {0x00001001, true, true},   {0x00001213, true, true},
        {0x00AB0101, true, true},  // bits 16-23 ignored
        {0x00AB0102, false, false}, {0x00000A01, true, false},
        {0x80000A01, false, false},
    };
    // Request classification is asserted for both versions, but long-live only through the
    // version-1 call.
    for (const row& r : rows) {
        EXPECT_EQ(qv_v1_protocol::is_request_command(r.command), r.request)
            << std::hex << r.command;
        EXPECT_EQ(qv_v2_protocol::is_request_command(r.command), r.request)
            << std::hex << r.command;
        EXPECT_EQ(qv_v1_protocol::is_longlive_command(r.command), r.longlive)
            << std::hex << r.command;
    }
}

// A row pairs a word that arrived with the code of a command already placed. It also says whether
// that command takes it, including stream words that come without the reply bit.
TEST(WireFormat, Version1MatchingTable) {
    struct row {
        uint32_t received;
        uint32_t placed;
        bool match;
    };
    const row rows[] = {
        {0x80000401, 0x0401, true},
        {0x80000402, 0x0401, false},
        {0x00000102, 0x0101, true},
        {0x80000103, 0x0101, true},
        {0x80000104, 0x0101, true},
        {0x80000105, 0x0101, false},
        {0x00000202, 0x0201, true},
        {0x80000203, 0x0201, true},
        {0x80000303, 0x0301, true},
        {0x0000060C, 0x1213, true},
        {0x00000703, 0x0702, true},
        {0x00000704, 0x0702, true},
        {0x80000705, 0x0702, true},
        {0x80000707, 0x0702, true},
        {0x80000708, 0x0702, true},
        {0x80000709, 0x0702, true},
        {0x80000710, 0x0702, true},
        {0x80000706, 0x0702, false},  // not in the row
        {0x8000070A, 0x0702, false},
        {0x8000070F, 0x0702, false},
        {0x00000804, 0x0803, true},
        {0x00001002, 0x1001, true},
        {0x80001105, 0x1104, true},
        {0x80001106, 0x1104, true},
        {0x80001107, 0x1104, true},
        {0x80001108, 0x1104, false},
        {0x80AB0401, 0x0401, true},
        {0x80000A01, 0x0A01, true},  // heartbeat reply (and the pre-header's)
        {0x80000102, 0x0201, false},
    };
    // The two serials, 7 and 9, differ on purpose, so any match here can only come from the codes.
    for (const row& r : rows) {
        // Serials play no part in version 1.
        EXPECT_EQ(qv_v1_protocol::match_command(7, r.received, 9, r.placed), r.match)
            << std::hex << r.received << " -> " << r.placed;
    }
}

// Equal serials match even across unrelated codes. Different serials fail even when the codes
// agree, and serial 0 does not match serial 6.
TEST(WireFormat, Version2MatchesBySerialOnly) {
    EXPECT_TRUE(qv_v2_protocol::match_command(5, 0x80000401, 5, 0x0101));
    EXPECT_TRUE(qv_v2_protocol::match_command(5, 0x00000102, 5, 0x0101));
    EXPECT_FALSE(qv_v2_protocol::match_command(5, 0x80000401, 6, 0x0401));
    EXPECT_FALSE(qv_v2_protocol::match_command(0, 0x80000401, 6, 0x0401));
}

// transfer_out rewrites the header in place. The expected bytes are the four words written most
// significant byte first, and transfer_in must restore the original values.
TEST(WireFormat, HeaderBytesAreBigEndian) {
    header_t h{0x80000502, 0x69, 0x40900102, 0x01020304};
    qv_v2_protocol::transfer_out(h);
    const unsigned char expected[16] = {0x80, 0,    0x05, 0x02, 0, 0, 0, 0x69,
                                        0x40, 0x90, 0x01, 0x02, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(&h, expected, sizeof(expected)), 0);
    qv_v2_protocol::transfer_in(h);
    EXPECT_EQ(h.command, 0x80000502u);
    EXPECT_EQ(h.serial, 0x01020304u);
}

// Bytes written by a port for its commands, read raw at the far end.
template <class P>
class PortBytes : public ::testing::Test {
protected:
    // The port's socket is the near end of a loopback pair. The far end is a raw descriptor the
    // test reads from directly.
    void SetUp() override {
        strand_r::set_threads_count(2);
        strand_.x_new_instance();
        port_ = mem_create_object<net::net_port_tt<P>>();
        port_->open(strand_);
        make_pair(pair_);
        ASSERT_TRUE(pair_.near.x_valid());
        ASSERT_GE(pair_.far, 0);
        retained<socket_r> s(pair_.near);
        run_on(strand_, [&] { port_->i_bind_socket(s); });
    }
    // Only the port and strand are released here; the pair_ destructor then closes both
    // descriptors.
    void TearDown() override {
        port_->close();
        port_->release();
        strand_.release();
    }

    // Exactly n bytes from the far end, and whether more followed at once.
    std::string read_far(std::size_t n) {
        std::string out(n, '\0');
        std::size_t got = 0;
        // Each chunk waits up to ten seconds. A timeout or a closed peer stops the loop early, so
        // a string shorter than n tells the caller that fewer bytes came.
        while (got < n) {
            pollfd p{pair_.far, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) break;
            const ssize_t r = ::recv(pair_.far, out.data() + got, n - got, 0);
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        out.resize(got);
        return out;
    }
    // This reports only whether any byte becomes readable within 50 ms.
    bool more_pending() {
        pollfd p{pair_.far, POLLIN, 0};
        return ::poll(&p, 1, 50) > 0;
    }

    strand_r strand_;
    net::net_port_tt<P>* port_ = nullptr;
    socket_pair pair_;
};

using Versions = ::testing::Types<qv_v1_protocol, qv_v2_protocol>;
TYPED_TEST_SUITE(PortBytes, Versions);

TYPED_TEST(PortBytes, OpenVideoGoesOutBehindThePreHeader) {
    constexpr int hs = TypeParam::header_size();
    auto* c = mem_create_object<recorded_command>(0x0101);
    const std::string text(39, 'x');
    // 39 'x' characters plus the NUL make 40 bytes, which becomes the header length 0x28 checked
    // below.
    c->set_body(text + std::string(1, '\0'));
    run_on(this->strand_, [&] { this->port_->i_add_command(retained<command_t*>(c)); });
    c->send_request(c->get_header(), c->body.get());

    // 12 + 12 + 40 bytes in version 1, 16 + 16 + 40 in version 2.
    const std::string bytes = this->read_far(2 * hs + 40);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(2 * hs + 40));
    // The pre-header is all zeros except bytes 2 and 3. These form the command word 0x0A01, and
    // its length field is zero.
    std::string pre(hs, '\0');
    pre[2] = 0x0A;
    pre[3] = 0x01;
    EXPECT_EQ(bytes.substr(0, hs), pre);
    const std::string header = bytes.substr(hs, hs);
    // The first eight bytes are the command 0x00000101 and the length 40, both big-endian.
    EXPECT_EQ(header.substr(0, 8), std::string("\0\0\x01\x01\0\0\0\x28", 8));
    // Only the 16-byte version-2 header has a fourth word, and the first serial the port gives out
    // is 1.
    if (hs == 16) EXPECT_EQ(header.substr(12), std::string("\0\0\0\x01", 4));  // serial 1
    EXPECT_EQ(bytes.substr(2 * hs), text + std::string(1, '\0'));
    // After the pre-header, the header and the 40-byte body, nothing else may follow.
    EXPECT_FALSE(this->more_pending());
    c->close();
    c->release();
}

// The low 16 bits are 0x0101 but the whole word is not. Exactly one header leaves, with 0xAB in
// byte 1 because the word is sent big-endian.
TYPED_TEST(PortBytes, OnlyTheWholeWord0101GetsAPreHeader) {
    constexpr int hs = TypeParam::header_size();
    auto* c = mem_create_object<recorded_command>(0x00AB0101);
    this->port_->add_command(c);
    this->port_->send_command_ex(c);
    const std::string bytes = this->read_far(hs);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(hs));
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xAB);
    EXPECT_FALSE(this->more_pending());
    c->close();
    c->release();
}

// Twenty headers with codes 0x0401 to 0x0414 are sent back to back and must arrive in the same
// order.
TYPED_TEST(PortBytes, MessagesLeaveInOrder) {
    constexpr int hs = TypeParam::header_size();
    for (uint32_t i = 1; i <= 20; ++i)
        this->port_->send_command(header_t{0x0400 + i, 0, 0, 0}, nullptr);
    const std::string bytes = this->read_far(20 * hs);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(20 * hs));
    // Byte 3 of each header is the lowest byte of its big-endian command word, so the i-th header
    // (from 0) must carry i+1; for example, header 19 starts at byte 19*hs and holds 0x14.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(static_cast<unsigned char>(bytes[i * hs + 3]), i + 1);
}

}  // namespace
