/*
 * Tests the nat2 object through its connect call against nat_server_peer and traversal_peer child
 * processes. Name lookups are replaced by fake_resolve, which records every host it is asked for.
 * attempt makes one connection and waits for its outcome. The tests check the error code, whether
 * the socket is attached, the cutting of long texts, the caching of a resolved name, the single
 * shared client thread, and the report the server logs for each attempt.
 */
#include "nat2/nat2.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bas/support/wait.h"
#include "bas/waiter.h"
#include "nat2/host_ip_cache.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/upnp.h"
#include "support/nat_test.h"
#include "support/peer_process.h"
#include "support/plain_socket.h"

namespace {

using nat_test::log_file;
using nat_test::wire_msg;
using test_support::peer_process;
using test_support::peer_program;

// Names resolve only here: no lookup ever leaves the machine.
std::mutex g_resolver_lock;
// Every host passed to the resolver, in order, guarded by g_resolver_lock. lookups() returns a
// copy, so callers read it outside the lock.
std::vector<std::string> g_lookups;
bool fake_resolve(const char* host, char* out, int size) {
    std::lock_guard<std::mutex> hold(g_resolver_lock);
    g_lookups.push_back(host);
    // Only nat.example.test resolves, and only to 127.0.0.1. Every other name fails.
    if (std::string(host) != "nat.example.test") return false;
    std::snprintf(out, static_cast<size_t>(size), "127.0.0.1");
    return true;
}
std::vector<std::string> lookups() {
    std::lock_guard<std::mutex> hold(g_resolver_lock);
    return g_lookups;
}

// Before any traversal object exists: no UPnP discovery on the real network.
const bool g_setup = [] {
    upnp_set_enabled(false);
    host_resolver_set(&fake_resolve);
    // Setting NAT_TEST_LOG raises the traversal log level from 0 to 3.
    trav_log_set_level(std::getenv("NAT_TEST_LOG") ? 3 : 0);
    return true;
}();

struct outcome_t {
    int error = -1;
    socket_r socket;
};

// One attempt through the registered interface, as the NAT path makes it.
outcome_t attempt(const std::string& host, int port, const char* sn = "ABC123",
                  bool with_socket = true, socket_r* kept = nullptr) {
    // Creates a fresh nat object and, optionally, a socket. It waits up to 60 s for the callback
    // and checks that the callback returns the same socket it was given. The nat object is
    // released; the socket is handed to the caller through kept, or released here.
    nat2_r nat;
    nat.x_new_instance();
    socket_r socket;
    if (with_socket) socket.x_new_instance();
    bas::TAsynWaiter<void(int, socket_r)> waiter;
    bas::callback<void(int, socket_r)> done(waiter);
    nat.connect(socket, sn, host.c_str(), port, "second.example.test", 2, "relay.example.test", 3,
                QV_CONNECT_POLICY_TREE, done);
    outcome_t o;
    // A bound for a hang only, far beyond the control session's limit.
    EXPECT_EQ(0, waiter.wait(60000)) << "no outcome for " << host;
    o.error = waiter.v1();
    o.socket = waiter.v2();
    EXPECT_TRUE(o.socket == socket);
    nat.release();
    if (kept)
        *kept = socket;
    else if (socket)
        socket.release();
    return o;
}

class nat2_test : public ::testing::Test {
protected:
    // The server logs to log_, which reports() and the predict checks read.
    bool start_server(std::vector<std::string> args) {
        args.insert(args.end(), {"--log", log_.path()});
        server_ = std::make_unique<peer_process>(peer_program("nat_server_peer"), args);
        return server_->started();
    }
    // The reports the server received, waited for.
    std::vector<wire_msg> reports(size_t count) {
        std::vector<wire_msg> out;
        for (const std::string& l : log_.wait_for("type=0x8008", count)) out.emplace_back(l);
        return out;
    }
    // Reads the same field that ctrling_test checks as the report's status.
    static uint32_t report_status(const wire_msg& m) { return m.u32(24 + 3 * 36 + 4); }

    // A server that answers is waited for with seconds to spare, however
    // busy the machine; one that never answers is given up on quickly,
    // which no answer can race.
    static nat_timeouts_t answered_timeouts() {
        nat_timeouts_t t = nat_test::short_timeouts();
        t.ctrling_timeout = std::chrono::milliseconds(10000);
        return t;
    }
    static nat_timeouts_t silent_timeouts() {
        nat_timeouts_t t = nat_test::short_timeouts();
        t.ctrling_timeout = std::chrono::milliseconds(300);
        return t;
    }

    // By default every test waits for answers. Tests with a silent server switch to
    // silent_timeouts through nat_timeouts_set.
    nat_test::scoped_timeouts timeouts_{answered_timeouts()};
    log_file log_;
    std::unique_ptr<peer_process> server_;
};

// Counts the threads of this process whose /proc comm name equals name. The "." and ".." entries
// have no comm file, so getline fails for them and they are not counted. A directory that fails to
// open gives 0.
int threads_named(const std::string& name) {
    int n = 0;
    DIR* d = ::opendir("/proc/self/task");
    while (dirent* e = d ? ::readdir(d) : nullptr) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string text;
        if (std::getline(comm, text) && text == name) ++n;
    }
    if (d) ::closedir(d);
    return n;
}

// Eight threads create and release nat objects at the same time. All of them must succeed, and
// they must leave exactly one event_thread between them.
TEST_F(nat2_test, concurrent_objects_share_one_client) {
    std::vector<std::thread> threads;
    std::atomic<int> made{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            nat2_r nat;
            nat.x_new_instance();
            if (nat) ++made;
            nat.release();
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(8, made.load());
    ASSERT_NE(nullptr, nat2_t::client());
    // First in this file: no other thread can have inherited the name yet.
    // The thread names itself once it runs, which a busy machine may delay.
    EXPECT_TRUE(test_support::wait_until([] { return threads_named("event_thread") >= 1; }));
    EXPECT_EQ(1, threads_named("event_thread"));
    EXPECT_EQ(0, threads_named("upnp_proc"));  // switched off for the tests
}

TEST_F(nat2_test, hosts_that_cannot_be_servers_fail_without_lookup) {
    const size_t before = lookups().size();
    // None of these hosts is a usable server. Each fails with k_err_nat_failed, and the lookup
    // count stays as it was, showing that none reached the resolver.
    for (const char* host : {"localhost", "999.1.2.3", "", "1.2.3.4.5"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(k_err_nat_failed, attempt(host, 9000).error);
    }
    EXPECT_EQ(before, lookups().size());
    EXPECT_FALSE(nat2_t::is_valid_addr(nullptr));
    EXPECT_TRUE(nat2_t::need_dns("nat.example.test"));
    EXPECT_FALSE(nat2_t::need_dns("10.0.0.1"));
    EXPECT_FALSE(nat2_t::need_dns(nullptr));
}

TEST_F(nat2_test, long_texts_are_cut) {
    // The host is 60 characters long (a dot followed by 59 h). The resolver receives only its
    // first 49, and the 25-character serial number arrives at the server cut to 19.
    const std::string host = "." + std::string(59, 'h');
    EXPECT_EQ(k_err_nat_failed, attempt(host, 9000).error);  // does not resolve
    ASSERT_FALSE(lookups().empty());
    EXPECT_EQ(host.substr(0, 49), lookups().back());

    nat_timeouts_set(silent_timeouts());
    ASSERT_TRUE(start_server({"--mode", "silent"}));
    const std::string sn25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    EXPECT_EQ(k_err_nat_failed, attempt("127.0.0.1", server_->port(), sn25.c_str()).error);
    const auto predicts = log_.wait_for("type=0x8003");
    ASSERT_FALSE(predicts.empty());
    EXPECT_EQ(sn25.substr(0, 19), wire_msg(predicts[0]).text(0));
}

TEST_F(nat2_test, a_resolved_name_is_cached) {
    nat_timeouts_set(silent_timeouts());
    ASSERT_TRUE(start_server({"--mode", "silent"}));
    const auto count = [] {
        size_t n = 0;
        for (const std::string& h : lookups()) n += h == "nat.example.test";
        return n;
    };
    const size_t before = count();
    EXPECT_EQ(k_err_nat_failed, attempt("nat.example.test", server_->port()).error);
    EXPECT_EQ(k_err_nat_failed, attempt("nat.example.test", server_->port()).error);
    // The cache may persist across tests. If no lookup happened before (before is 0), exactly one
    // is expected; otherwise an earlier test already cached the name, and no new lookup is
    // expected.
    EXPECT_EQ(before + (before == 0 ? 1 : 0), count());
    EXPECT_STREQ("127.0.0.1", nat2_t::query_url_to_ip("nat.example.test"));
    EXPECT_EQ(nullptr, nat2_t::query_url_to_ip("nat.example"));
    // Both attempts reached the server, the second through the cached address alone.
    EXPECT_EQ(2u, log_.wait_for("type=0x8003", 2).size());  // both reached the server
}

TEST_F(nat2_test, every_failure_gives_0x40700001_and_one_report) {
    struct case_t {
        std::vector<std::string> args;
        uint32_t status;
    } cases[] = {
        {{"--mode", "silent"}, trav_status_ctrl_timeout},
        {{"--mode", "fail"}, trav_status_server_refused},
        {{"--mode", "close"}, trav_status_link_failed},
        {{"--peer-port", std::to_string(nat_test::refused_port())}, trav_status_no_connection},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.status);
        // Only the silent case uses the 300 ms timeout. The others keep 10 s, so a slow answer
        // cannot turn into a timeout.
        nat_timeouts_set(c.status == trav_status_ctrl_timeout ? silent_timeouts()
                                                              : answered_timeouts());
        log_file log;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--log", log.path()});
        peer_process server(peer_program("nat_server_peer"), args);
        ASSERT_TRUE(server.started());
        EXPECT_EQ(k_err_nat_failed, attempt("127.0.0.1", server.port()).error);
        const auto r = log.wait_for("type=0x8008");
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(c.status, report_status(wire_msg(r[0])));
        // The report also carries the serial number, as its third attribute.
        EXPECT_EQ("ABC123", wire_msg(r[0]).text(2));
    }
}

TEST_F(nat2_test, a_traversal_attaches_the_connection_to_the_socket) {
    log_file peer_log;
    peer_process peer(peer_program("traversal_peer"), {"--log", peer_log.path()});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(start_server({"--peer-port", std::to_string(peer.port())}));
    socket_r socket;
    const outcome_t o = attempt("127.0.0.1", server_->port(), "ABC123", true, &socket);
    ASSERT_EQ(0, o.error);
    char hello[] = "hello";
    // The traversal peer logs received data in hex, so the five bytes written show up as a single
    // matching line.
    EXPECT_EQ(5u, socket.write(hello, 5));
    EXPECT_EQ(1u, peer_log.wait_for("hex=68656c6c6f").size());
    socket.close_socket();
    socket.release();
    const auto r = reports(1);
    ASSERT_EQ(1u, r.size());
    // The report is awaited only after the socket is closed and released, and it carries status 0
    // for the successful traversal.
    EXPECT_EQ(0u, report_status(r[0]));
}

TEST_F(nat2_test, without_a_socket_the_connection_is_closed_and_0x40700003_reported) {
    log_file peer_log;
    peer_process peer(peer_program("traversal_peer"), {"--log", peer_log.path()});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(start_server({"--peer-port", std::to_string(peer.port())}));
    // Without a socket the traversal still succeeds, and the report still says 0. The connection
    // is closed, which the peer sees as end of file, and the caller gets k_err_nat_no_socket.
    EXPECT_EQ(k_err_nat_no_socket, attempt("127.0.0.1", server_->port(), "ABC123", false).error);
    EXPECT_EQ(1u, peer_log.wait_for("eof conn=1").size());
    EXPECT_EQ(0u, report_status(reports(1).at(0)));
}

TEST_F(nat2_test, the_last_release_may_happen_inside_the_failure_callback) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    nat2_r nat;
    nat.x_new_instance();
    bas::callback<void(int, socket_r)> cb([&, nat](int, socket_r) mutable {
        nat.release();  // the caller's only reference, on the attempt thread
        std::lock_guard<std::mutex> hold(m);
        done = true;
        cv.notify_all();
    });
    // "localhost" fails without a lookup, so the failure callback runs quickly. The callback then
    // drops the caller's only reference while the attempt is still delivering its result.
    nat.connect(socket_r(), "ABC123", "localhost", 1, "", 0, "", 0, QV_CONNECT_POLICY_NONE, cb);
    std::unique_lock<std::mutex> hold(m);
    // The predicate wait cannot miss a notify that fires before it starts. The 10 s limit only
    // bounds a hang.
    EXPECT_TRUE(cv.wait_for(hold, std::chrono::seconds(10), [&] { return done; }));
}

}  // namespace
