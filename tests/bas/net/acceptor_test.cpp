/*
 * Drives the acceptor only through the tables it registers, the way a client would.
 * acceptor_client looks up the interface table and reaches the object and active-object tables
 * behind it, then creates one object. Each AcceptorTest opens that object on a fresh strand before
 * any start and closes it in TearDown. The cases cover rejected ports, start before open, accepted
 * sockets handed to a hook that may or may not retain them, a hook running on a strand of its own,
 * stop and close, and host names resolved through a fake lookup. The accept loop counts as ended
 * once the test holds the only reference to the acceptor.
 */
#include "bas/net/acceptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/net/socket.h"
#include "support/fake_lookup.h"
#include "support/plain_peer.h"

namespace {

using net_test::fake_lookup;
using net_test::fd_t;
using test_support::latch;
using test_support::wait_until;

// How long the hook's strand is held busy after a connection arrives, so
// that the acceptor has long finished with the socket before the hook runs.
constexpr std::chrono::milliseconds k_hook_delay{200};

// A port nobody listens on right now (loopback only; the test binds it
// right away).
uint16_t free_port() {
    // The probe binds a port the system picks; fd_t closes it on return, so the port is free again
    // for the caller to bind right away.
    fd_t probe = net_test::bound_tcp(-1);
    return net_test::local_port(probe.get());
}

// The acceptor as a client reaches it: through the registered tables only.
class acceptor_client {
public:
    // The object and active-object tables are reached by pointer steps, so this relies on them
    // lying directly behind the interface table in one record, the layout the registration test
    // checks.
    acceptor_client() {
        static vtbl_m* slot = nullptr;
        intf_ =
            reinterpret_cast<const acceptor_vtbl_t*>(class_registry_lookup(k_uid_acceptor, &slot));
        object_ = reinterpret_cast<const object_vtbl_t*>(intf_ + 1);
        active_ = reinterpret_cast<const active_object_vtbl_t*>(object_ + 1);
        self_ = object_->create();
    }
    // Drops the reference that create gave, balancing the constructor.
    ~acceptor_client() { object_->release(self_); }
    bool start(const char* host, uint16_t port) { return intf_->start(self_, host, port); }
    void stop() { intf_->stop(self_); }
    void hook(callback_m* h) { intf_->hook_on_accept(self_, h); }
    void open(strand_r s) { active_->open(self_, s); }
    void close() { active_->close(self_); }
    // Casts the opaque object so tests can see internals such as the listener and the reference
    // count.
    acceptor_t* impl() const { return static_cast<acceptor_t*>(self_); }

private:
    const acceptor_vtbl_t* intf_;
    const object_vtbl_t* object_;
    const active_object_vtbl_t* active_;
    void* self_;
};

// Sockets handed to the hook, retained when asked to.
struct accepted_t {
    std::mutex m;
    std::vector<socket_r> sockets;
    bool retain = true;

    // The hook runs on a worker thread, so the list is guarded by the mutex; retaining adds a
    // reference that keeps the socket alive after the acceptor drops its own.
    bas::callback<void(socket_r)> hook() {
        return bas::callback<void(socket_r)>([this](socket_r s) {
            if (retain) s.retain();
            std::lock_guard<std::mutex> g(m);
            sockets.push_back(s);
        });
    }
    std::size_t count() {
        std::lock_guard<std::mutex> g(m);
        return sockets.size();
    }
    // Releases only when the hook retained, matching the references it took one for one.
    ~accepted_t() {
        if (retain)
            for (socket_r& s : sockets) s.release();
    }
};

class AcceptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        strand_r::set_threads_count(2);
        strand_.x_new_instance();
        // Opening binds the acceptor to its strand; start fails without this step, as
        // StartNeedsAnOpenedListener shows.
        acceptor_.open(strand_);
    }
    void TearDown() override {
        // The acceptor is closed while its strand is still held, and only then is the strand
        // released.
        acceptor_.close();
        strand_.release();
    }
    // The accept loop has ended: only this test holds the acceptor.
    bool loop_ended() {
        // A count of 1 means the accept loop has dropped the reference it held while running.
        return wait_until([&] { return acceptor_.impl()->ref_count() == 1; });
    }

    strand_r strand_;
    acceptor_client acceptor_;
};

TEST_F(AcceptorTest, PortZeroAndPortInUseFail) {
    // Port 0 is refused before any listener is opened, so the listener stays closed.
    EXPECT_FALSE(acceptor_.start(nullptr, 0));
    ASSERT_NE(acceptor_.impl()->listener(), nullptr);
    EXPECT_FALSE(acceptor_.impl()->listener()->is_open()) << "port 0 touches nothing";

    fd_t taken = net_test::bound_tcp(4);
    // The port is already taken by another socket, so binding it fails.
    EXPECT_FALSE(acceptor_.start(nullptr, net_test::local_port(taken.get())));
    // The failed start left its listener open: until stop, nothing starts.
    const uint16_t port = free_port();
    // This fails even though the port is free, because the failed start above left its listener
    // open; stop clears it so the next start succeeds.
    EXPECT_FALSE(acceptor_.start("127.0.0.1", port));
    acceptor_.stop();
    EXPECT_TRUE(acceptor_.start("127.0.0.1", port));
    acceptor_.stop();
    EXPECT_TRUE(loop_ended());
}

TEST_F(AcceptorTest, StartNeedsAnOpenedListener) {
    acceptor_client unopened;
    EXPECT_FALSE(unopened.start("127.0.0.1", free_port()));
}

TEST_F(AcceptorTest, TwoClientsYieldTwoDistinctConnectedSockets) {
    accepted_t got;
    acceptor_.hook(got.hook());
    const uint16_t port = free_port();
    ASSERT_TRUE(acceptor_.start("127.0.0.1", port));
    fd_t first = net_test::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return got.count() == 1; }));
    fd_t second = net_test::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return got.count() == 2; }));
    ASSERT_TRUE(first && second);
    // Each connection gets its own socket object.
    ASSERT_NE(got.sockets[0], got.sockets[1]);

    const fd_t* clients[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        socket_r s = got.sockets[i];
        char text[k_address_text_size];
        uint16_t peer_port = 0;
        // The peer port must be the client's local port, and one distinct byte per client shows
        // each socket reads from its own connection.
        s.get_peer_addr(text, &peer_port);
        EXPECT_STREQ(text, "127.0.0.1");
        EXPECT_EQ(peer_port, net_test::local_port(clients[i]->get()));
        char byte = static_cast<char>('0' + i);
        ASSERT_TRUE(net_test::write_all(clients[i]->get(), &byte, 1));
        char in = 0;
        EXPECT_EQ(s.read(&in, 1), 1u);
        EXPECT_EQ(in, byte);
    }
    acceptor_.stop();
    EXPECT_TRUE(loop_ended());
}

TEST_F(AcceptorTest, HookThatDoesNotRetainLetsTheConnectionClose) {
    accepted_t got;
    // Without retaining, the acceptor's reference is the last one, so the socket is deleted and
    // the client sees its peer close.
    got.retain = false;
    acceptor_.hook(got.hook());
    const uint16_t port = free_port();
    ASSERT_TRUE(acceptor_.start(nullptr, port));
    fd_t client = net_test::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return got.count() == 1; }));
    EXPECT_TRUE(net_test::peer_closed(client.get()));
    acceptor_.stop();
    EXPECT_TRUE(loop_ended());
}

// A hook on a strand of its own runs after the acceptor has let go of the
// socket; the socket is still there for it to retain.
TEST_F(AcceptorTest, HookOnItsOwnStrandCanStillRetainTheSocket) {
    strand_r on;
    on.x_new_instance();
    accepted_t got;
    bas::callback<void(socket_r)> hook = got.hook();
    hook.set_strand(on);
    acceptor_.hook(hook);
    latch held(1);
    bas::callback<void()> hold([&] {
        held.count_down();
        std::this_thread::sleep_for(k_hook_delay);
    });
    // The hold job keeps the hook's strand busy for k_hook_delay, so the hook only runs after the
    // acceptor has finished with the socket.
    on.post(hold);
    ASSERT_TRUE(held.wait());
    const uint16_t port = free_port();
    ASSERT_TRUE(acceptor_.start("127.0.0.1", port));
    fd_t client = net_test::connect_to(port);
    ASSERT_TRUE(wait_until([&] { return got.count() == 1; }));
    socket_r s = got.sockets[0];
    // A count of 1 means only the reference the hook retained is left, and the read below still
    // works through it.
    ASSERT_TRUE(wait_until([&] { return socket_t::from(s)->ref_count() == 1; }));
    ASSERT_TRUE(net_test::write_all(client.get(), "k", 1));
    char in = 0;
    EXPECT_EQ(s.read(&in, 1), 1u);
    acceptor_.stop();
    EXPECT_TRUE(loop_ended());
    on.release();
}

TEST_F(AcceptorTest, StopEndsTheLoopWithoutCallingTheHook) {
    accepted_t got;
    acceptor_.hook(got.hook());
    const uint16_t port = free_port();
    ASSERT_TRUE(acceptor_.start("127.0.0.1", port));
    // Stopping straight after start cancels the pending accept, so the hook is never called.
    acceptor_.stop();
    EXPECT_TRUE(loop_ended()) << "the cancelled accept started no other";
    EXPECT_FALSE(net_test::connect_to(port)) << "nobody listens after stop";
    EXPECT_EQ(got.count(), 0u);
}

TEST_F(AcceptorTest, HostNamesGoThroughTheLookup) {
    fake_lookup lookup(fake_lookup::names_t{{"acceptor.test", "127.0.0.1"}});
    EXPECT_FALSE(acceptor_.start("no.such.host.test", free_port()));
    EXPECT_FALSE(acceptor_.impl()->listener()->is_open()) << "nothing opened for a bad name";
    const uint16_t port = free_port();
    ASSERT_TRUE(acceptor_.start("acceptor.test", port));
    // Two lookups: the name that failed and the name that resolved.
    EXPECT_EQ(lookup.calls(), 2);
    fd_t client = net_test::connect_to(port);
    EXPECT_TRUE(client);
    acceptor_.stop();
    EXPECT_TRUE(loop_ended());
}

TEST_F(AcceptorTest, CloseStopsAndDeletesTheListenerOnTheStrand) {
    accepted_t got;
    acceptor_.hook(got.hook());
    const uint16_t port = free_port();
    ASSERT_TRUE(acceptor_.start("127.0.0.1", port));
    // Close without stop must also end the loop and delete the listener; this happens on the
    // strand, hence the waits.
    acceptor_.close();
    EXPECT_TRUE(loop_ended());
    EXPECT_TRUE(wait_until([&] { return acceptor_.impl()->listener() == nullptr; }));
    EXPECT_FALSE(net_test::connect_to(port));
}

}  // namespace
