#include "bas/net/connector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "bas/asio_svc.h"
#include "bas/net/net_error.h"
#include "bas/net/socket.h"
#include "support/fake_lookup.h"
#include "support/plain_peer.h"

namespace {

using net_test::fake_lookup;
using net_test::fd_t;
using test_support::latch;
using test_support::wait_until;

// How long a report delivered off its callback's strand would need to show
// up while a job holds that strand. Only bounds a negative check.
constexpr std::chrono::milliseconds k_off_strand_grace{200};

// What a connect report carried.
struct outcome_t {
    std::mutex m;
    int calls = 0;
    int error = -1;
    socket_r socket;

    bas::callback<void(int, socket_r)> callback() {
        return bas::callback<void(int, socket_r)>([this](int e, socket_r s) {
            std::lock_guard<std::mutex> g(m);
            ++calls;
            error = e;
            socket = s;
        });
    }
    int count() {
        std::lock_guard<std::mutex> g(m);
        return calls;
    }
};

class ConnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        strand_r::set_threads_count(2);
        strands_before_ = asio_svc_get()->strand_count();
        connector_.x_new_instance();
        connector_.open(connector_.get_strand());
        sock_.x_new_instance();
    }
    void TearDown() override {
        EXPECT_TRUE(settled()) << "an attempt still holds the socket";
        sock_.release();
        connector_.close();
        connector_.release();
        EXPECT_TRUE(wait_until([&] { return asio_svc_get()->strand_count() == strands_before_; }))
            << "a strand outlived its owner";
    }
    socket_t* impl() const { return socket_t::from(sock_); }
    // Every attempt is over: the socket is held by this test alone.
    bool settled() const {
        return wait_until([&] { return impl()->ref_count() == 1; });
    }

    connector_r connector_;
    socket_r sock_;
    int64_t strands_before_ = 0;
};

TEST_F(ConnectorTest, NumericHostConnectsWithoutLookupAndReportsOnTheCallbacksStrand) {
    fake_lookup lookup;
    fd_t listener = net_test::bound_tcp(4);
    const uint16_t port = net_test::local_port(listener.get());

    strand_r on;
    on.x_new_instance();
    outcome_t got;
    auto report = got.callback();
    report.set_strand(on);

    // The callback's strand is held while the attempt runs: a report that
    // ignored that strand would arrive during the hold.
    std::atomic<bool> arrived_inside{true};
    latch held(1), job_done(1);
    bas::callback<void()> hold([&] {
        held.count_down();
        arrived_inside = wait_until([&] { return got.count() > 0; }, k_off_strand_grace);
        job_done.count_down();
    });
    on.post(hold);
    ASSERT_TRUE(held.wait());
    connector_.connect(sock_, "127.0.0.1", port, report);
    ASSERT_TRUE(job_done.wait());
    EXPECT_FALSE(arrived_inside) << "the report ran off its callback's strand";

    ASSERT_TRUE(wait_until([&] { return got.count() == 1; }));
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(got.socket, sock_);
    EXPECT_EQ(lookup.calls(), 0);
    fd_t server = net_test::accept_one(listener.get());
    EXPECT_TRUE(server);
    EXPECT_EQ(net_test::int_option(impl()->stream()->native_handle(), IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_TRUE(settled());
    on.release();
}

TEST_F(ConnectorTest, NameConnectsToTheLookedUpAddress) {
    fd_t listener = net_test::bound_tcp(4);
    fake_lookup lookup(fake_lookup::names_t{{"camera.test", "127.0.0.1"}});
    outcome_t got;
    connector_.connect(sock_, "camera.test", net_test::local_port(listener.get()), got.callback());
    ASSERT_TRUE(wait_until([&] { return got.count() == 1; }));
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(got.socket, sock_);
    EXPECT_EQ(lookup.calls(), 1);
}

// A name that does not resolve reports once, before connect returns, with
// an empty socket; the socket given is not touched. 0.0.0.0 takes the name
// path and resolving it gives 0.0.0.0 again, which counts as no answer.
TEST_F(ConnectorTest, UnresolvableHostReportsBeforeReturningWithAnEmptySocket) {
    fake_lookup lookup(fake_lookup::names_t{{"0.0.0.0", "0.0.0.0"}});
    struct case_t {
        const char* host;
        int lookups;
    } cases[] = {{"no.such.host.test", 1}, {"0.0.0.0", 1}, {nullptr, 0}};
    int lookups = 0;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(null)");
        outcome_t got;
        connector_.connect(sock_, c.host, 80, got.callback());
        EXPECT_EQ(got.count(), 1) << "reported before the return, exactly once";
        EXPECT_EQ(got.error, k_err_host_unresolved);
        EXPECT_FALSE(got.socket);
        EXPECT_EQ(impl()->ref_count(), 1);
        EXPECT_EQ(impl()->stream(), nullptr);
        lookups += c.lookups;
        EXPECT_EQ(lookup.calls(), lookups);
    }
    EXPECT_EQ(k_err_host_unresolved, 1083179269);
}

TEST_F(ConnectorTest, RefusedConnectReportsTheErrorWithTheSameSocket) {
    fd_t reserved = net_test::bound_tcp(-1);  // bound, not listening: refuses
    outcome_t got;
    connector_.connect(sock_, "127.0.0.1", net_test::local_port(reserved.get()), got.callback());
    ASSERT_TRUE(wait_until([&] { return got.count() == 1; }));
    EXPECT_EQ(got.error, ECONNREFUSED);
    EXPECT_EQ(got.socket, sock_);
    EXPECT_TRUE(settled());

    // Closed, the same socket connects again: the connect reopens its stream.
    sock_.close_socket();
    fd_t listener = net_test::bound_tcp(4);
    outcome_t again;
    connector_.connect(sock_, "127.0.0.1", net_test::local_port(listener.get()), again.callback());
    ASSERT_TRUE(wait_until([&] { return again.count() == 1; }));
    EXPECT_EQ(again.error, 0);
}

TEST_F(ConnectorTest, ClosingTheSocketMidConnectReportsAborted) {
    // A listener whose accept queue is full drops further handshakes, so the
    // next connect stays pending.
    fd_t listener = net_test::bound_tcp(0);
    const uint16_t port = net_test::local_port(listener.get());
    fd_t filler = net_test::connect_to(port);
    ASSERT_TRUE(filler);
    outcome_t got;
    connector_.connect(sock_, "127.0.0.1", port, got.callback());
    sock_.close_socket();
    ASSERT_TRUE(wait_until([&] { return got.count() == 1; }));
    EXPECT_EQ(got.error, k_err_aborted);
    EXPECT_EQ(got.socket, sock_);
}

// A receiver that retains the socket in its report keeps it; the attempt's
// own reference is gone once the report has run.
TEST_F(ConnectorTest, ReceiverRetainingTheSocketKeepsIt) {
    fd_t listener = net_test::bound_tcp(4);
    strand_r on;
    on.x_new_instance();
    socket_r kept;
    latch reported(1);
    bas::callback<void(int, socket_r)> report([&](int, socket_r s) {
        s.retain();
        kept = s;
        reported.count_down();
    });
    report.set_strand(on);
    // The receiver's strand stays busy well past the attempt's completion, so
    // the report runs only after the connector is done with the socket.
    latch held(1);
    bas::callback<void()> hold([&] {
        held.count_down();
        std::this_thread::sleep_for(k_off_strand_grace);
    });
    on.post(hold);
    ASSERT_TRUE(held.wait());
    socket_r temp;
    temp.x_new_instance();
    connector_.connect(temp, "127.0.0.1", net_test::local_port(listener.get()), report);
    EXPECT_GT(temp.release(), 0) << "the attempt holds the socket";
    ASSERT_TRUE(reported.wait());
    ASSERT_TRUE(wait_until([&] { return socket_t::from(kept)->ref_count() == 1; }));
    ASSERT_NE(socket_t::from(kept)->stream(), nullptr);
    EXPECT_TRUE(socket_t::from(kept)->stream()->is_open());
    kept.release();
    on.release();
}

TEST_F(ConnectorTest, EmptySocketReferenceIsReportedNotDereferenced) {
    outcome_t got;
    socket_r none;
    connector_.connect(none, "127.0.0.1", 80, got.callback());
    EXPECT_EQ(got.count(), 1);
    EXPECT_EQ(got.error, EINVAL);
    EXPECT_EQ(connector_.connect_il(none, "127.0.0.1", 80), EINVAL);
}

TEST_F(ConnectorTest, BlockingConnectReturnsTheResultAndLeavesNoDelayAlone) {
    fd_t reserved = net_test::bound_tcp(-1);
    EXPECT_EQ(connector_.connect_il(sock_, "127.0.0.1", net_test::local_port(reserved.get())),
              ECONNREFUSED);
    {
        fake_lookup lookup;
        EXPECT_EQ(connector_.connect_il(sock_, "no.such.host.test", 80), k_err_host_unresolved);
    }
    fd_t listener = net_test::bound_tcp(4);
    EXPECT_EQ(connector_.connect_il(sock_, "127.0.0.1", net_test::local_port(listener.get())), 0);
    EXPECT_EQ(net_test::int_option(impl()->stream()->native_handle(), IPPROTO_TCP, TCP_NODELAY), 0);
    EXPECT_EQ(impl()->ref_count(), 1);
}

}  // namespace
