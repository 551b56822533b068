// What each message of the NAT server does to a control session: the
// register, predict, failure, relay, ping-pong and peer-information
// messages in any order and form, beyond their framing. An input is the
// server's side of one exchange, a chain of replies (a 2-byte length before
// each, the recorded seeds holding whole 384-byte messages): a server on
// loopback answers every request the session sends with the next reply, on
// the control port and on the predict port beside it, and closes a
// connection once the replies have run out. Peer information starts the
// race to the addresses it names; the target runs in a network namespace of
// its own, so that they all stay inside it. Every session must end with
// exactly one outcome.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nat2/nat_timeouts.h"
#include "nat2/pj2/ctrling.h"
#include "nat2/pj2/session_connecter.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/upnp.h"
#include "nat2/pj2/xstun_client.h"
#include "own_netns.h"
#include "reply_chain.h"
#include "resumed_wait.h"

namespace {

// The control port; the predict port is two above, as the session expects.
constexpr uint16_t k_server_port = 9600;
constexpr std::size_t k_request_size = sizeof(xstun_msg);
// The server waits this long for a request while it still has replies,
// and this long once it has none, before it closes the connection.
constexpr int k_request_wait_ms = 2000;
constexpr int k_spent_wait_ms = 20;
constexpr std::size_t k_max_replies = 8;
constexpr std::size_t k_max_input = 4096;
// Every wait of the session is short, so that an input the server leaves
// hanging still ends quickly; an outcome later than this is a hang.
constexpr int k_ctrling_timeout_ms = 100;
constexpr auto k_outcome_limit = std::chrono::seconds(20);

class script_t {
public:
    void set(std::vector<std::string> replies) {
        std::lock_guard<std::mutex> g(m_);
        replies_ = std::move(replies);
        next_ = 0;
    }
    bool next(std::string* out) {
        std::lock_guard<std::mutex> g(m_);
        if (next_ >= replies_.size()) return false;
        *out = replies_[next_++];
        return true;
    }
    bool spent() {
        std::lock_guard<std::mutex> g(m_);
        return next_ >= replies_.size();
    }

private:
    std::mutex m_;
    std::vector<std::string> replies_;
    std::size_t next_ = 0;
};

script_t g_script;

bool read_request(int fd) {
    std::size_t got = 0;
    char buf[k_request_size];
    while (got < k_request_size) {
        if (!fuzz_support::wait_for(fd, POLLIN,
                                    g_script.spent() ? k_spent_wait_ms : k_request_wait_ms))
            return false;
        const ssize_t n = ::recv(fd, buf + got, k_request_size - got, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void serve_connection(int fd) {
    std::string reply;
    while (read_request(fd) && g_script.next(&reply)) {
        if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(fd);
}

// One listener; every connection is served on a thread of its own, so that
// one left waiting never holds up the next input's.
void serve_port(uint16_t port) {
    const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (l < 0 || ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 16) != 0)
        std::abort();
    std::thread([l] {
        for (;;) {
            const int fd = ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) std::thread(serve_connection, fd).detach();
        }
    }).detach();
}

struct outcomes_t {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
};
outcomes_t g_outcomes;

void on_result(connecter* session, int fd, trav_status_t, void*) {
    if (fd >= 0) ::close(fd);
    connecter_destroy(session);
    std::lock_guard<std::mutex> g(g_outcomes.m);
    ++g_outcomes.count;
    g_outcomes.cv.notify_all();
}

struct world_t {
    world_t() {
        fuzz_enter_own_netns();
        trav_log_set_level(0);
        upnp_set_mapped_addr("0.0.0.0", "0");
        nat_timeouts_t t;
        using ms = std::chrono::milliseconds;
        t.ctrling_timeout = ms(k_ctrling_timeout_ms);
        t.keepalive_first = ms(10);
        t.keepalive_period = ms(30);
        t.session_limit = ms(300);
        t.start_delay_max = ms(20);
        t.controlled_extra_wait = ms(5);
        t.connect_spacing = ms(1);
        t.race_limit = ms(100);
        nat_timeouts_set(t);
        serve_port(k_server_port);
        serve_port(k_server_port + 2);
        client = xstun_client_create(&on_result, nullptr, false);
        if (!client) std::abort();
    }
    std::unique_ptr<xstun_client> client;
};

world_t& world() {
    static world_t* w = new world_t;
    return *w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > k_max_input) size = k_max_input;
    g_script.set(fuzz_support::replies_of(data, size, k_max_replies));
    int before;
    {
        std::lock_guard<std::mutex> g(g_outcomes.m);
        before = g_outcomes.count;
    }
    xstun_client* client = world().client.get();
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(k_server_port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int started = client->call([&] {
        connecter* s = ctrling_connecter_new(client, &server, k_ctrling_timeout_ms);
        if (!s) return -1;
        connecter_set_peer_sn(s, "ABC123");
        connecter_set_target(s, "127.0.0.1", k_relayserv_port, 0);
        const int r = connecter_start(s);
        if (r != 0) connecter_destroy(s);
        return r;
    });
    if (started != 0) return 0;
    std::unique_lock<std::mutex> g(g_outcomes.m);
    if (!g_outcomes.cv.wait_for(g, k_outcome_limit, [&] { return g_outcomes.count > before; }))
        std::abort();
    g.unlock();
    // A second outcome of the same session would come right behind the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g.lock();
    if (g_outcomes.count != before + 1) std::abort();
    return 0;
}
