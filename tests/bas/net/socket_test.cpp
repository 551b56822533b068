#include "bas/net/socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/buffer.h"
#include "bas/mem.h"
#include "bas/net/net_error.h"
#include "bas/net/strand_executor.h"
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

// A receive of several steps that the close catches between two steps (bytes
// came, more are wanted, the next step waits for the strand) reports the
// close as aborted too, not as a failure of the stream.
TEST_F(SocketTest, CloseBetweenTheStepsOfARecvReportsAbortedToo) {
    report_log report, errors;
    sock_.hook_on_error(errors.one());
    char in[10] = {};
    sock_.recv(in, sizeof in, report.two());

    // The job holds the strand while the first bytes are read on the event
    // loop's other thread, so the next step is queued behind the close.
    test_support::latch job_done(1);
    bool bytes_taken = false;
    bas::callback<void()> job([&] {
        bytes_taken =
            net_test::write_all(far_.get(), "abc", 3) && wait_until([&] { return unread() == 0; });
        sock_.close_socket();
        job_done.count_down();
    });
    sock_.get_strand().post(job);
    ASSERT_TRUE(job_done.wait());
    ASSERT_TRUE(bytes_taken);

    ASSERT_TRUE(errors.wait_for(1));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report.at(0).error, static_cast<unsigned>(k_err_aborted));
    EXPECT_EQ(report.at(0).bytes, 3u);
    EXPECT_EQ(errors.at(0).error, static_cast<unsigned>(k_err_aborted));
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

// Where one report of a chain ran.
struct placed_report_t {
    bool error_hook;  // from the error hook, else the report itself
    unsigned int error;
    unsigned int bytes;
    bool on_its_strand;  // serialised with the strand its callback is bound to
    bool nested;         // began while another report of the chain was running
};

// State of one chained read, shared with the callbacks, which may still be
// unwinding on a worker thread when the test moves on.
struct chained_read_t {
    static constexpr int k_records = 3;
    static constexpr int k_record_bytes = 4;

    strand_r on;
    socket_r socket;
    bool per_call = false;
    char in[k_records + 1][k_record_bytes] = {};
    int next = 0;  // touched only by the reports, which run one at a time
    std::atomic<bool> inside{false};
    bas::callback<void(unsigned int, unsigned int)> report;
    std::mutex m;
    std::vector<placed_report_t> seen;

    void read_next() {
        socket.recv(in[next], k_record_bytes,
                    per_call ? static_cast<callback_m*>(report) : nullptr);
    }
    void note(bool error_hook, unsigned int error, unsigned int bytes, bool nested) {
        const bool on_strand = bas::net_executor_of(on).running_in_this_thread();
        std::lock_guard<std::mutex> g(m);
        seen.push_back({error_hook, error, bytes, on_strand, nested});
    }
    std::vector<placed_report_t> reports() {
        std::lock_guard<std::mutex> g(m);
        return seen;
    }
};

// A callback bound to a strand runs on it, whichever strand that is: the
// socket's own (taken there at once, by the completion step) or another one
// (queued there). Either way the reports of a chain come one at a time, in
// the order the operations completed: a receive started from inside a report
// whose bytes are already there is reported after that report has returned,
// never from inside it; the end of stream then reaches the report and, after
// it, the error hook. The same for per-call callbacks and for the hook.
TEST_F(SocketTest, ReportsOnAStrandRunThereInOrderAndNeverInsideEachOther) {
    for (const bool own : {true, false}) {
        for (const bool per_call : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (own ? "the socket's strand" : "another strand")
                                              << (per_call ? ", per-call callback" : ", hook"));
            strand_r other;
            other.x_new_instance();
            auto r = std::make_shared<chained_read_t>();
            r->on = own ? sock_.get_strand() : other;
            r->socket = sock_;
            r->per_call = per_call;
            chained_read_t* state = r.get();
            r->report = [state](unsigned int e, unsigned int n) {
                const bool nested = state->inside.exchange(true);
                state->note(false, e, n, nested);
                if (e == 0 && ++state->next <= chained_read_t::k_records) state->read_next();
                state->inside = false;
            };
            r->report.set_strand(r->on);
            bas::callback<void(unsigned int)> errors(
                [r](unsigned int e) { r->note(true, e, 0, r->inside.load()); });
            errors.set_strand(r->on);
            sock_.hook_on_error(errors);
            if (!per_call) sock_.hook_on_recv(r->report);

            ASSERT_TRUE(net_test::write_all(far_.get(), "aaaabbbbcccc", 12));
            far_.reset();
            r->read_next();
            ASSERT_TRUE(wait_until([&] { return r->reports().size() >= 5; }));
            ASSERT_TRUE(idle());
            const std::vector<placed_report_t> seen = r->reports();
            ASSERT_EQ(seen.size(), 5u);
            for (std::size_t i = 0; i < seen.size(); ++i) {
                SCOPED_TRACE(::testing::Message() << "report " << i);
                const bool last = i == seen.size() - 1;
                EXPECT_EQ(seen[i].error_hook, last);
                EXPECT_EQ(seen[i].error, i < 3 ? 0u : static_cast<unsigned>(k_err_eof));
                if (!last) {
                    EXPECT_EQ(seen[i].bytes, i < 3 ? 4u : 0u);
                }
                EXPECT_TRUE(seen[i].on_its_strand);
                EXPECT_FALSE(seen[i].nested);
            }
            EXPECT_EQ(std::string(r->in[0], 12), "aaaabbbbcccc");

            sock_.hook_on_error(nullptr);
            sock_.hook_on_recv(nullptr);
            // The state holds its own callbacks, and they their strands.
            r->report.release();
            errors.release();
            other.release();
            reconnect();
        }
    }
}

// One direction of a stream of messages between two socket objects, each a
// sequence number and a body that tells it apart, sent as a chain of the
// header and the body buffer, read as header then body.
struct message_stream_t {
    static constexpr int k_messages = 300;
    static constexpr int k_body = 1000;

    socket_r tx, rx;
    bas::callback<void(unsigned int, unsigned int)> on_sent, on_header, on_body;
    int sent = 0;  // sender's strand only
    uint32_t header_in = 0;
    char body_in[k_body] = {};
    std::atomic<int> reported{0}, received{0}, damaged{0}, failed{0};

    static char body_byte(uint32_t seq, int i) { return static_cast<char>(seq * 31 + i); }

    void send_next() {
        const uint32_t seq = static_cast<uint32_t>(sent);
        unsigned char* header = nullptr;
        unsigned char* body = nullptr;
        buffer* message = buffer::create_with_bytes(sizeof seq, &header);
        std::memcpy(header, &seq, sizeof seq);
        buffer* b = buffer::create_with_bytes(k_body, &body);
        for (int i = 0; i < k_body; ++i) body[i] = static_cast<unsigned char>(body_byte(seq, i));
        message->append_buf(b);
        b->release();
        tx.send_buffer(message, on_sent);
        message->release();  // the socket holds the chain until the report
    }
    void receive_next() { rx.recv(&header_in, sizeof header_in, on_header); }
};

// Messages chained report by report, with the callbacks on no strand (run
// where the socket completes), on each socket's own strand, or on a strand
// of their own, all arrive whole and in order, and every send is reported
// once with its full length.
TEST_F(SocketTest, ChainedMessagesArriveWholeAndInOrderWhereverTheReportsRun) {
    enum class where { no_strand, own_strand, other_strand };
    for (const where w : {where::no_strand, where::own_strand, where::other_strand}) {
        SCOPED_TRACE(::testing::Message() << "callbacks placed " << static_cast<int>(w));
        auto s = std::make_shared<message_stream_t>();
        s->tx = sock_;
        s->rx.x_new_instance();
        s->rx.attach_socket(far_.release());
        strand_r other;
        other.x_new_instance();
        message_stream_t* m = s.get();
        m->on_sent = [m](unsigned int e, unsigned int n) {
            if (e != 0 || n != sizeof(uint32_t) + message_stream_t::k_body) ++m->failed;
            ++m->reported;
            if (e == 0 && ++m->sent < message_stream_t::k_messages) m->send_next();
        };
        m->on_header = [m](unsigned int e, unsigned int) {
            if (e != 0 || m->header_in != static_cast<uint32_t>(m->received.load())) {
                ++m->failed;
                return;
            }
            m->rx.recv(m->body_in, message_stream_t::k_body, m->on_body);
        };
        m->on_body = [m](unsigned int e, unsigned int) {
            if (e != 0) {
                ++m->failed;
                return;
            }
            for (int i = 0; i < message_stream_t::k_body; ++i)
                if (m->body_in[i] != message_stream_t::body_byte(m->header_in, i)) {
                    ++m->damaged;
                    break;
                }
            if (++m->received < message_stream_t::k_messages) m->receive_next();
        };
        if (w != where::no_strand) {
            m->on_sent.set_strand(w == where::own_strand ? m->tx.get_strand() : other);
            const strand_r rx_on = w == where::own_strand ? m->rx.get_strand() : other;
            m->on_header.set_strand(rx_on);
            m->on_body.set_strand(rx_on);
        }
        m->receive_next();
        m->send_next();
        ASSERT_TRUE(wait_until([&] {
            return m->failed > 0 || (m->received == message_stream_t::k_messages &&
                                     m->reported == message_stream_t::k_messages);
        }));
        EXPECT_EQ(m->failed, 0);
        EXPECT_EQ(m->damaged, 0);
        EXPECT_EQ(m->received, message_stream_t::k_messages);
        EXPECT_EQ(m->reported, message_stream_t::k_messages);
        ASSERT_TRUE(idle());
        ASSERT_TRUE(wait_until([&] { return socket_t::from(m->rx)->ref_count() == 1; }));
        // The callbacks hold the stream's state; they go with the stream.
        m->on_sent.release();
        m->on_header.release();
        m->on_body.release();
        m->rx.release();
        other.release();
        reconnect();
    }
}

// A chain goes out as the bytes each block covered when it was added: a
// nested buffer that grew afterwards adds only what it had, at any depth,
// and empty blocks add nothing; the same for the asynchronous and the
// blocking send.
TEST_F(SocketTest, ChainsSendTheBytesTheirNestedBuffersHadWhenAdded) {
    char head[] = "HEAD";
    char inner1[] = "in1";
    char inner2[] = "in2";
    char late[] = "LATE";
    char deep[] = "deep";
    char tail[] = "tail";

    buffer* deepest = buffer::create();
    deepest->append_ptr(deep, 4);
    buffer* nested = buffer::create();
    nested->append_ptr(inner1, 3);
    nested->append_ptr(inner2, 0);  // covers nothing
    nested->append_buf(deepest);
    nested->append_ptr(inner2, 3);
    buffer* chain = buffer::create();
    chain->append_ptr(head, 4);
    chain->append_buf(nested);
    deepest->append_ptr(late, 4);  // not part of what either chain holds
    nested->append_ptr(late, 4);
    chain->append_ptr(tail, 4);
    const std::string expected = "HEADin1deepin2tail";

    report_log done;
    sock_.send_buffer(chain, done.two());
    std::string got(expected.size(), '\0');
    ASSERT_EQ(net_test::read_exact(far_.get(), got.data(), got.size()), got.size());
    EXPECT_EQ(got, expected) << "send_buffer";
    ASSERT_TRUE(done.wait_for(1));
    EXPECT_EQ(done.at(0).bytes, expected.size());

    EXPECT_EQ(sock_.write_buffer(chain), expected.size());
    ASSERT_EQ(net_test::read_exact(far_.get(), got.data(), got.size()), got.size());
    EXPECT_EQ(got, expected) << "write_buffer";
    char none;
    EXPECT_EQ(::recv(far_.get(), &none, 1, MSG_DONTWAIT), -1) << "nothing beyond the chain";

    chain->release();
    nested->release();
    deepest->release();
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
