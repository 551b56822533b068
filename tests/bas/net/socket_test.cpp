#include "bas/net/socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/buffer.h"
#include "bas/mem.h"
#include "bas/net/net_error.h"
#include "support/plain_peer.h"
#include "support/report_log.h"

namespace {

using net_test::fd_t;
using net_test::report_log;
using test_support::wait_until;

// How long a completion running off the object's strand would need to show
// up while a job holds that strand. Only bounds a negative check: a correct
// completion never arrives during it.
constexpr std::chrono::milliseconds k_off_strand_grace{200};

bool is_nonblocking(int fd) {
    return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        strand_r::set_threads_count(2);
        strands_before_ = asio_svc_get()->strand_count();
        net_test::tcp_pair_t pair = net_test::tcp_pair();
        ASSERT_TRUE(pair.near && pair.far);
        far_ = std::move(pair.far);
        sock_.x_new_instance();
        near_fd_ = pair.near.get();
        sock_.attach_socket(pair.near.release());
    }
    void TearDown() override {
        // Every operation is over once the object is held by this test alone.
        EXPECT_TRUE(idle());
        sock_.release();
        EXPECT_TRUE(wait_until([&] { return asio_svc_get()->strand_count() == strands_before_; }))
            << "a strand outlived its socket";
    }

    // A fresh object on a fresh connection, for the next case of a table.
    void reconnect() {
        TearDown();
        SetUp();
    }

    socket_t* impl() const { return socket_t::from(sock_); }
    bool idle() const {
        return wait_until([&] { return impl()->ref_count() == 1; });
    }
    // Bytes the kernel still holds for the object: 0 once a pending receive
    // has taken them.
    int unread() const {
        int n = -1;
        ::ioctl(near_fd_, FIONREAD, &n);
        return n;
    }

    socket_r sock_;
    fd_t far_;
    int near_fd_ = -1;
    int64_t strands_before_ = 0;
};

TEST_F(SocketTest, RecvWaitsForAllBytesRecvSomeForAny) {
    report_log done;
    char in[10] = {};
    sock_.recv(in, sizeof in, done.two());
    ASSERT_TRUE(net_test::write_all(far_.get(), "abcd", 4));
    ASSERT_TRUE(wait_until([&] { return unread() == 0; }));
    ASSERT_TRUE(net_test::write_all(far_.get(), "efghij", 6));
    ASSERT_TRUE(done.wait_for(1));
    EXPECT_EQ(done.at(0).error, 0u);
    EXPECT_EQ(done.at(0).bytes, 10u) << "the first report must cover every byte asked for";
    EXPECT_EQ(std::memcmp(in, "abcdefghij", 10), 0);

    report_log some;
    char more[100] = {};
    sock_.recv_some(more, sizeof more, some.two());
    ASSERT_TRUE(net_test::write_all(far_.get(), "xyz", 3));
    ASSERT_TRUE(some.wait_for(1));
    EXPECT_EQ(some.at(0).error, 0u);
    EXPECT_EQ(some.at(0).bytes, 3u);
    EXPECT_EQ(std::memcmp(more, "xyz", 3), 0);
    EXPECT_TRUE(idle());
    EXPECT_EQ(done.size(), 1u);
}

// The peer closing ends a receive with (end of stream, bytes so far), first on
// the per-call callback or the receive hook, then on the error hook.
TEST_F(SocketTest, PeerCloseReportsEndOfStreamWithBytesSoFar) {
    for (bool per_call : {true, false}) {
        SCOPED_TRACE(per_call ? "per-call callback" : "receive hook");
        report_log report, errors;
        sock_.hook_on_error(errors.one());
        if (!per_call) sock_.hook_on_recv(report.two());
        char in[16] = {};
        sock_.recv(in, sizeof in, per_call ? static_cast<callback_m*>(report.two()) : nullptr);
        ASSERT_TRUE(net_test::write_all(far_.get(), "12345", 5));
        ASSERT_TRUE(wait_until([&] { return unread() == 0; }));
        far_.reset();
        ASSERT_TRUE(errors.wait_for(1));
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report.at(0).error, static_cast<unsigned>(k_err_eof));
        EXPECT_EQ(report.at(0).bytes, 5u);
        EXPECT_EQ(errors.at(0).error, static_cast<unsigned>(k_err_eof));
        EXPECT_LT(report.at(0).order, errors.at(0).order);
        EXPECT_EQ(std::memcmp(in, "12345", 5), 0);
        reconnect();
    }
}

TEST_F(SocketTest, CloseWithPendingRecvReportsAbortedOnTheObjectsStrand) {
    report_log report, errors;
    sock_.hook_on_error(errors.one());
    char in[10] = {};
    sock_.recv(in, sizeof in, report.two());
    ASSERT_TRUE(net_test::write_all(far_.get(), "abc", 3));
    ASSERT_TRUE(wait_until([&] { return unread() == 0; }));

    // The close runs on the object's strand and then holds it: a completion
    // on that strand cannot arrive before the job ends.
    std::atomic<bool> arrived_inside{true};
    test_support::latch job_done(1);
    bas::callback<void()> job([&] {
        sock_.close_socket();
        arrived_inside = report.wait_for(1, k_off_strand_grace);
        job_done.count_down();
    });
    sock_.get_strand().post(job);
    ASSERT_TRUE(job_done.wait());
    EXPECT_FALSE(arrived_inside) << "the completion ran off the object's strand";

    ASSERT_TRUE(errors.wait_for(1));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report.at(0).error, static_cast<unsigned>(k_err_aborted));
    EXPECT_EQ(report.at(0).bytes, 3u);
    EXPECT_EQ(errors.at(0).error, static_cast<unsigned>(k_err_aborted));
    EXPECT_NE(report.at(0).thread, std::this_thread::get_id());
}

// Each completion reaches exactly one of the per-call callback and the hook;
// a failure also reaches the error hook.
TEST_F(SocketTest, PerCallCallbackBypassesTheHookAndOnlyFailuresReachTheErrorHook) {
    struct case_t {
        bool per_call;
        bool hook;
        bool fail;
    };
    const case_t cases[] = {
        {true, true, false}, {false, true, false}, {false, false, false}, {true, false, false},
        {true, true, true},  {false, true, true},  {false, false, true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "per_call=" << c.per_call << " hook=" << c.hook << " fail=" << c.fail);
        report_log per_call, hook, errors;
        sock_.hook_on_error(errors.one());
        sock_.hook_on_send(c.hook ? static_cast<callback_m*>(hook.two()) : nullptr);
        sock_.hook_on_recv(c.hook ? static_cast<callback_m*>(hook.two()) : nullptr);
        const auto per_call_cb = per_call.two();
        callback_m* done = c.per_call ? static_cast<callback_m*>(per_call_cb) : nullptr;
        char data[8] = "payload";
        if (c.fail) {
            far_.reset();
            sock_.recv(data, sizeof data, done);
        } else {
            sock_.send(data, sizeof data, done);
            char got[8];
            ASSERT_EQ(net_test::read_exact(far_.get(), got, sizeof got), sizeof got);
        }
        ASSERT_TRUE(idle());  // the completion step has run: every report is in
        const unsigned expected_error = c.fail ? k_err_eof : 0;
        EXPECT_EQ(per_call.size(), c.per_call ? 1u : 0u);
        EXPECT_EQ(hook.size(), !c.per_call && c.hook ? 1u : 0u);
        EXPECT_EQ(errors.size(), c.fail ? 1u : 0u);
        for (auto& r : per_call.items()) EXPECT_EQ(r.error, expected_error);
        for (auto& r : hook.items()) EXPECT_EQ(r.error, expected_error);
        reconnect();
    }
}

TEST_F(SocketTest, HookSlotsHoldOneReferenceAndNullEmpties) {
    auto first = report_log().two();  // never called
    auto second = report_log().two();
    callback_m* a = first;
    callback_m* b = second;
    EXPECT_EQ(sock_.hook_on_recv(a), a);
    EXPECT_EQ(atomic_read(&a->count), 2);
    EXPECT_EQ(sock_.hook_on_recv(b), b);
    EXPECT_EQ(atomic_read(&a->count), 1) << "the replaced hook is released";
    EXPECT_EQ(atomic_read(&b->count), 2);
    EXPECT_EQ(sock_.hook_on_recv(nullptr), nullptr);
    EXPECT_EQ(atomic_read(&b->count), 1);
    EXPECT_EQ(sock_.hook_on_error(b), b);
    EXPECT_EQ(sock_.hook_on_error(b), b);
    EXPECT_EQ(atomic_read(&b->count), 2) << "installing the same hook again keeps one reference";
    sock_.hook_on_error(nullptr);
}

TEST_F(SocketTest, AttachTakesOnlyTheFirstDescriptor) {
    const int held = impl()->stream()->native_handle();
    EXPECT_EQ(held, near_fd_);
    EXPECT_TRUE(is_nonblocking(held));

    net_test::tcp_pair_t other = net_test::tcp_pair();
    sock_.attach_socket(other.near.get());
    EXPECT_EQ(impl()->stream()->native_handle(), held);
    EXPECT_FALSE(is_nonblocking(other.near.get())) << "a refused descriptor is left alone";

    sock_.close_socket();
    sock_.attach_socket(other.near.get());
    EXPECT_FALSE(impl()->stream()->is_open()) << "a closed socket takes no new descriptor";
    EXPECT_FALSE(is_nonblocking(other.near.get()));
}

TEST_F(SocketTest, AttachOfAnInvalidDescriptorLeavesTheObjectEmpty) {
    socket_r fresh;
    fresh.x_new_instance();
    fresh.attach_socket(-1);
    EXPECT_EQ(socket_t::from(fresh)->stream(), nullptr);
    net_test::tcp_pair_t other = net_test::tcp_pair();
    fresh.attach_socket(other.near.release());
    ASSERT_NE(socket_t::from(fresh)->stream(), nullptr);
    EXPECT_TRUE(socket_t::from(fresh)->stream()->is_open());
    fresh.release();
}

TEST_F(SocketTest, PeerAddressOrUnspecifiedWhenNotConnected) {
    char text[k_address_text_size];
    std::memset(text, 'x', sizeof text);
    uint16_t port = 0;
    sock_.get_peer_addr(text, &port);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(port, net_test::local_port(far_.get()));

    std::memset(text, 'x', sizeof text);
    sock_.get_peer_addr(text, nullptr);
    EXPECT_STREQ(text, "127.0.0.1");

    socket_r fresh;
    fresh.x_new_instance();
    port = 7;
    fresh.get_peer_addr(text, &port);
    EXPECT_STREQ(text, "0.0.0.0");
    EXPECT_EQ(port, 0);
    fresh.release();

    sock_.close_socket();
    port = 7;
    sock_.get_peer_addr(text, &port);
    EXPECT_STREQ(text, "0.0.0.0");
    EXPECT_EQ(port, 0);
}

void note_free(void* flag) {
    static_cast<std::atomic<bool>*>(flag)->store(true);
}

// The chain goes out as one gather write straight from its blocks, and the
// socket holds it until the report even when the caller lets go at once.
TEST_F(SocketTest, SendBufferHoldsTheChainUntilItsReport) {
    constexpr int k_body = 64 * 1024;
    char header[12];
    for (int i = 0; i < 12; ++i) header[i] = static_cast<char>('A' + i);
    auto* body_bytes = static_cast<unsigned char*>(mem_malloc(k_body));
    for (int i = 0; i < k_body; ++i) body_bytes[i] = static_cast<unsigned char>(i * 7);
    std::atomic<bool> freed{false};
    buffer* message = buffer::create();
    message->append_ptr_ex(header, 12, 0, &note_free, &freed);
    buffer* body = buffer::create_pointer_wrapper(body_bytes, k_body);
    message->append_buf(body);
    body->release();

    std::atomic<bool> freed_before_report{true};
    std::atomic<unsigned> reported{~0u};
    bas::callback<void(unsigned int, unsigned int)> done([&](unsigned int e, unsigned int n) {
        freed_before_report = freed.load();
        reported = e == 0 ? n : ~0u;
    });
    sock_.send_buffer(message, done);
    message->release();

    std::vector<unsigned char> got(12 + k_body);
    ASSERT_EQ(net_test::read_exact(far_.get(), got.data(), got.size()), got.size());
    EXPECT_EQ(std::memcmp(got.data(), header, 12), 0);
    for (int i = 0; i < k_body; ++i)
        ASSERT_EQ(got[12 + i], static_cast<unsigned char>(i * 7)) << "at body byte " << i;
    ASSERT_TRUE(wait_until([&] { return freed.load(); }));
    EXPECT_EQ(reported, 12u + k_body);
    EXPECT_FALSE(freed_before_report);
}

// Chains of a few blocks are sent from a list inside the call and longer
// ones from the heap; around that bound every byte still goes out once, in
// chain order, for the asynchronous and the blocking send, and a blocking
// read fills a long chain in order.
TEST_F(SocketTest, ChainsOfAnyLengthMoveInOrder) {
    for (const int blocks : {1, 2, 7, 8, 9, 40}) {
        std::vector<std::vector<char>> parts;
        buffer* chain = buffer::create();
        std::string expected;
        for (int b = 0; b < blocks; ++b) {
            parts.emplace_back(static_cast<size_t>(1 + b % 5), static_cast<char>('a' + b % 26));
            expected.append(parts.back().data(), parts.back().size());
        }
        for (auto& p : parts) chain->append_ptr(p.data(), static_cast<int>(p.size()));

        report_log done;
        sock_.send_buffer(chain, done.two());
        std::string got(expected.size(), '\0');
        ASSERT_EQ(net_test::read_exact(far_.get(), got.data(), got.size()), got.size());
        EXPECT_EQ(got, expected) << blocks << " blocks, send_buffer";
        ASSERT_TRUE(done.wait_for(1));
        EXPECT_EQ(done.at(0).bytes, expected.size());

        EXPECT_EQ(sock_.write_buffer(chain), expected.size());
        ASSERT_EQ(net_test::read_exact(far_.get(), got.data(), got.size()), got.size());
        EXPECT_EQ(got, expected) << blocks << " blocks, write_buffer";

        std::string reversed(expected.rbegin(), expected.rend());
        ASSERT_TRUE(net_test::write_all(far_.get(), reversed.data(), reversed.size()));
        EXPECT_EQ(sock_.read_buffer(chain), expected.size());
        std::string filled;
        for (auto& p : parts) filled.append(p.data(), p.size());
        EXPECT_EQ(filled, reversed) << blocks << " blocks, read_buffer";
        chain->release();
    }
}

// Without a stream nothing can start; each call still makes its one report.
TEST_F(SocketTest, OperationsWithoutAStreamReportAFailure) {
    socket_r fresh;
    fresh.x_new_instance();
    report_log done, errors;
    fresh.hook_on_error(errors.one());
    char data[4] = {};
    buffer* chain = buffer::create();
    chain->append_ptr(data, 4);
    fresh.send(data, 4, done.two());
    fresh.send_buffer(chain, done.two());
    fresh.recv(data, 4, done.two());
    chain->release();
    ASSERT_TRUE(errors.wait_for(3));
    ASSERT_TRUE(done.wait_for(3));
    for (auto& r : done.items()) {
        EXPECT_EQ(r.error, static_cast<unsigned>(EBADF));
        EXPECT_EQ(r.bytes, 0u);
    }
    EXPECT_EQ(socket_t::from(fresh)->stream(), nullptr) << "no stream made on the way";
    EXPECT_EQ(fresh.write(data, 4), 0u);
    EXPECT_EQ(fresh.read(data, 4), 0u);
    EXPECT_EQ(fresh.read_some(data, 4), 0u);

    // recv_some makes an unopened stream, so its receive fails the same way.
    fresh.recv_some(data, 4, done.two());
    ASSERT_TRUE(done.wait_for(4));
    EXPECT_EQ(done.at(3).error, static_cast<unsigned>(EBADF));
    ASSERT_NE(socket_t::from(fresh)->stream(), nullptr);
    ASSERT_TRUE(wait_until([&] { return socket_t::from(fresh)->ref_count() == 1; }));
    fresh.release();
}

TEST_F(SocketTest, BlockingCallsMoveBytesAndStopShortAtEndOfStream) {
    char out[] = "hello world";
    EXPECT_EQ(sock_.write(out, 11), 11u);
    char got[11];
    ASSERT_EQ(net_test::read_exact(far_.get(), got, 11), 11u);
    EXPECT_EQ(std::memcmp(got, out, 11), 0);

    char part1[] = "head";
    char part2[] = "body!";
    buffer* chain = buffer::create();
    chain->append_ptr(part1, 4);
    chain->append_ptr(part2, 5);
    EXPECT_EQ(sock_.write_buffer(chain), 9u);
    ASSERT_EQ(net_test::read_exact(far_.get(), got, 9), 9u);
    EXPECT_EQ(std::memcmp(got, "headbody!", 9), 0);

    ASSERT_TRUE(net_test::write_all(far_.get(), "123456789", 9));
    std::memset(part1, 0, 4);
    std::memset(part2, 0, 5);
    EXPECT_EQ(sock_.read_buffer(chain), 9u);
    EXPECT_EQ(std::memcmp(part1, "1234", 4), 0);
    EXPECT_EQ(std::memcmp(part2, "56789", 5), 0);
    chain->release();

    ASSERT_TRUE(net_test::write_all(far_.get(), "ab", 2));
    char some[64];
    const uint32_t n = sock_.read_some(some, sizeof some);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 2u);
    if (n == 1) {
        EXPECT_EQ(sock_.read_some(some + 1, 1), 1u);
    }

    ASSERT_TRUE(net_test::write_all(far_.get(), "xyz", 3));
    far_.reset();
    char rest[10];
    EXPECT_EQ(sock_.read(rest, sizeof rest), 3u);
}

TEST_F(SocketTest, OptionsReachTheStream) {
    sock_.set_no_delay(true);
    EXPECT_EQ(net_test::int_option(near_fd_, IPPROTO_TCP, TCP_NODELAY), 1);
    sock_.set_no_delay(false);
    EXPECT_EQ(net_test::int_option(near_fd_, IPPROTO_TCP, TCP_NODELAY), 0);
    sock_.set_send_buffer_size(256 * 1024);
    EXPECT_GE(net_test::int_option(near_fd_, SOL_SOCKET, SO_SNDBUF), 256 * 1024);
    // Refused by Linux; the socket goes on working.
    sock_.set_send_low_watermark(4096);
    EXPECT_EQ(sock_.write(const_cast<char*>("ok"), 2), 2u);
}

// A pending operation keeps the object alive after its owner let go; the
// last completion deletes it.
TEST_F(SocketTest, PendingOperationOutlivesTheOwnersRelease) {
    socket_r other;
    other.x_new_instance();
    net_test::tcp_pair_t pair = net_test::tcp_pair();
    other.attach_socket(pair.near.release());
    report_log done;
    static char in[4];
    other.recv(in, sizeof in, done.two());
    EXPECT_GT(other.release(), 0) << "the pending receive holds the object";
    ASSERT_TRUE(net_test::write_all(pair.far.get(), "four", 4));
    ASSERT_TRUE(done.wait_for(1));
    EXPECT_EQ(done.at(0).bytes, 4u);
    EXPECT_TRUE(net_test::peer_closed(pair.far.get())) << "deleting the object closes it";
}

}  // namespace
