/*
 * Runs one connection race to the peer on a detached thread. nat_trav_new opens the sockets bound
 * to the control link's local address, and nat_trav_start_thread hands the record to the thread.
 * nat_trav_thread waits for the agreed start, calls nat_trav_statr, and posts the outcome to the
 * client's event thread before destroying the record. The race connects to one or three predicted
 * ports and to the UPnP address, listens for the peer, and polls everything until one side
 * connects or the race limit passes. The winning descriptor stays open as result; the rest close
 * with the record.
 */
#include "nat2/pj2/nat_trav.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "nat2/nat_timeouts.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/trv_sock.h"
#include "nat2/pj2/xstun_client.h"

namespace {

const char k_sender[] = "nat_trav";
constexpr int k_log_level = 3;
constexpr int k_progress_level = 2;

using steady = std::chrono::steady_clock;

// A pending socket error, or errno when it cannot be read.
int socket_error(int fd) {
    // After POLLOUT, 0 here means a non-blocking connect succeeded; any other value is the reason
    // it failed.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

// The peer's own addresses: only connections from these are taken.
std::vector<in_addr_t> remote_addresses(const xstun_peer& r) {
    std::vector<in_addr_t> out;
    for (const xstun_addr* a :
         {&r.local_addr, &r.predict_addr, &r.upnp_addr, &r.relayserv_addr, &r.relay_addr}) {
        const std::string text(a->text, strnlen(a->text, sizeof a->text));
        in_addr ip{};
        // Texts that do not parse, and the any-address, are left out; if none remain, every
        // inbound connection is closed.
        if (inet_pton(AF_INET, text.c_str(), &ip) == 1 && ip.s_addr != INADDR_ANY)
            out.push_back(ip.s_addr);
    }
    return out;
}

// Accepts one pending connection; -1 when there is none or it comes from an
// address that is not the peer's (closed at once).
int accept_from_peer(int listen_fd, const std::vector<in_addr_t>& allowed) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // SOCK_CLOEXEC keeps the accepted descriptor out of any child process.
    const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
    if (fd < 0) return -1;
    // Both sides of the comparison are in network order, from the socket layer and from inet_pton.
    if (std::find(allowed.begin(), allowed.end(), from.sin_addr.s_addr) == allowed.end()) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        trav_log(k_log_level, k_sender, "%-4d: connection from %s is not the peer's, closed",
                 __LINE__, text);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

nat_trav::nat_trav() = default;

nat_trav::~nat_trav() {
    // The descriptor equal to result is skipped. After a win, that is the one handed to the client
    // through report_later; while result is -1, it is the unopened slots.
    for (int* fd : {&spare_sock, &upnp_sock, &connect_socks[0], &connect_socks[1],
                    &connect_socks[2], &listen_sock, &accepted_sock}) {
        if (*fd != result) trv_sock_close(fd);
    }
}

// Example: 5 becomes 1, 1 stays 1, 0 stays 0, and -3 stays -3; only positive steps are capped.
int16_t nat_trav_effective_delta(int16_t delta) {
    return delta > 1 ? int16_t{1} : delta;
}

// Example: delta 0 gives 1 connect; any other delta, negative ones included, gives 3.
int nat_trav_connect_count(int16_t delta) {
    return delta == 0 ? 1 : k_trav_connect_socks;
}

// Example: port 40000 with delta 1 gives 40001, 40002 and 40003 for indexes 0 to 2. With delta -2
// it gives 39998, 39996 and 39994. Delta 0 gives 40000. Port 65535 with delta 1 wraps to 0.
uint16_t nat_trav_predict_port(uint16_t predict_port, int16_t delta, int index) {
    const int step = nat_trav_effective_delta(delta);
    return static_cast<uint16_t>((predict_port + step * (index + 1)) & 0xFFFF);
}

// Example with a max of 500: -200 gives 0, 300 stays 300, and 800 gives 500; a negative max is
// taken as 0.
int64_t nat_trav_clamp_delay(int64_t delay_ms, int64_t max_ms) {
    return std::clamp<int64_t>(delay_ms, 0, std::max<int64_t>(max_ms, 0));
}

// The listener and the connect sockets bind to local, so they share the control link's port. The
// UPnP socket is left unbound and opened only when the peer announced a UPnP port. The session is
// retained so the thread can read its serial number and hand it back through report_later.
std::unique_ptr<nat_trav> nat_trav_new(xstun_client* client, const xstun_peer* remote,
                                       const sockaddr_in* local, connecter* session) {
    if (!local || !remote) return nullptr;
    auto trav = std::make_unique<nat_trav>();
    trav->listen_sock = trv_socket_tcp(local);
    const int count = nat_trav_connect_count(remote->predict_delta);
    for (int i = 0; i < count; ++i) trav->connect_socks[i] = trv_socket_tcp(local);
    if (remote->upnp_addr.port != 0) trav->upnp_sock = trv_socket_tcp(nullptr);
    trav->remote = *remote;
    trav->client = client;
    trav->session = retained<connecter*>(session);
    return trav;
}

// traversal_begin runs before the thread exists, and traversal_end either here on failure or at
// the end of the thread, so each begin has exactly one end. Failure returns the system_error code,
// or -1 when that code is 0.
int nat_trav_start_thread(std::unique_ptr<nat_trav>& trav) {
    xstun_client* client = trav->client;
    if (client) client->traversal_begin();
    try {
        std::thread t(
            [](std::unique_ptr<nat_trav> record) {
                pthread_setname_np(pthread_self(), "nat_trav_thread");
                nat_trav_thread(std::move(record));
            },
            std::move(trav));
        t.detach();
    } catch (const std::system_error& e) {
        trav_log(k_log_level, "nat_trav", "%s:%s", "fail", e.what());
        if (client) client->traversal_end();
        return e.code().value() ? e.code().value() : -1;
    }
    return 0;
}

// Sleeps until the agreed start, capped at start_delay_max, and the controlled side waits
// controlled_extra_wait more. Example: a delay of 800 with the default cap sleeps 500, plus 200
// when controlled.
void nat_trav_thread(std::unique_ptr<nat_trav> trav) {
    std::printf("TRAV WILL BE START AFTER %d:%d\n", static_cast<int>(trav->start_delay_ms / 1000),
                static_cast<int>(trav->start_delay_ms % 1000));
    // The durations are read once, so a later nat_timeouts_set does not change this race.
    const nat_timeouts_t t = nat_timeouts();
    std::this_thread::sleep_for(std::chrono::milliseconds(
        nat_trav_clamp_delay(trav->start_delay_ms, t.start_delay_max.count())));
    if (trav->role == k_xstun_role_controlled) std::this_thread::sleep_for(t.controlled_extra_wait);

    // Storing the winner in result keeps the destructor from closing it.
    trav->result = nat_trav_statr(trav.get());
    xstun_client* client = trav->client;
    if (client) {
        // The session lives on the event thread: the outcome goes there.
        // The session is handed over whole, so its last release happens there.
        if (trav->result >= 0) {
            std::printf("---------------------------------------OK OK OK\n");
            client->report_later(std::move(trav->session), trav->result, trav_status_connected);
        } else {
            client->report_later(std::move(trav->session), -1, trav_status_no_connection);
        }
    } else if (trav->result >= 0) {
        ::close(trav->result);
    }
    // The record, and with it every losing descriptor, is destroyed before traversal_end runs.
    nat_trav_destory(std::move(trav));
    if (client) client->traversal_end();
}

// A listen or connect that fails at once closes its socket, and the poll leaves it out. Each wake
// checks the listener first, then the UPnP socket, then the connects in index order, so when
// several are ready at once an accepted connection wins.
int nat_trav_statr(nat_trav* trav) {
    const nat_timeouts_t t = nat_timeouts();
    if (trv_sock_listen(trav->listen_sock) == -1) trv_sock_close(&trav->listen_sock);

    const xstun_peer& r = trav->remote;
    const int count = nat_trav_connect_count(r.predict_delta);
    for (int i = 0; i < count; ++i) {
        // The controlling side waits connect_spacing before every connect, the first included, so
        // with the defaults three connects take at least 300 ms.
        if (trav->role == k_xstun_role_controlling) std::this_thread::sleep_for(t.connect_spacing);
        const uint16_t port = nat_trav_predict_port(r.predict_addr.port, r.predict_delta, i);
        if (trv_sock_connect(trav->connect_socks[i], r.predict_addr.text, r.predict_addr.len,
                             port) == -1)
            trv_sock_close(&trav->connect_socks[i]);
    }
    if (r.upnp_addr.port != 0) {
        const int status =
            trv_sock_connect(trav->upnp_sock, r.upnp_addr.text, r.upnp_addr.len, r.upnp_addr.port);
        std::printf("______________upnp connect %.*s:%d status=%d\n", r.upnp_addr.len,
                    r.upnp_addr.text, r.upnp_addr.port, status);
        if (status == -1) trv_sock_close(&trav->upnp_sock);
    }

    // The deadline is fixed once, so interrupted polls and dropped sockets do not extend the race.
    const std::vector<in_addr_t> allowed = remote_addresses(r);
    const steady::time_point deadline = steady::now() + t.race_limit;
    for (;;) {
        // Rebuilt every round, because sockets that failed were closed in the previous one.
        std::vector<pollfd> fds;
        if (trav->listen_sock != -1) fds.push_back({trav->listen_sock, POLLIN, 0});
        if (trav->upnp_sock != -1) fds.push_back({trav->upnp_sock, POLLOUT, 0});
        for (int fd : trav->connect_socks)
            if (fd != -1) fds.push_back({fd, POLLOUT, 0});
        if (fds.empty()) {
            trav_log(k_log_level, k_sender, "%-4d: func nat_trav_statr no socket left,stop trav\n ",
                     __LINE__);
            return -1;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now());
        if (left.count() <= 0) {
            trav_log(k_log_level, k_sender,
                     "%-4d: func nat_trav_statr pj_sock_select timeout,stop trav\n ", __LINE__);
            return -1;
        }
        // poll waits only for the time left before the deadline.
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (n == 0) {
            trav_log(k_log_level, k_sender,
                     "%-4d: func nat_trav_statr pj_sock_select timeout,stop trav\n ", __LINE__);
            return -1;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            trav_log(k_log_level, k_sender,
                     "%-4d: func nat_trav_statr pj_sock_select error,stop trav\n ", __LINE__);
            return -1;
        }
        // Any revents counts, errors and hang-ups included, so a failed socket is examined and
        // closed rather than polled again.
        auto ready = [&fds](int fd) {
            for (const pollfd& p : fds)
                if (p.fd == fd) return p.revents != 0;
            return false;
        };

        if (trav->listen_sock != -1 && ready(trav->listen_sock)) {
            // A connection from outside the peer's addresses is closed, and the listener keeps
            // waiting.
            const int fd = accept_from_peer(trav->listen_sock, allowed);
            if (fd >= 0) {
                trav_log(k_progress_level, k_sender, "%-4d: TRAV OK!!!,TRV SOCKET ACCEPTED\n ",
                         __LINE__);
                trav->accepted_sock = fd;
                return fd;
            }
        }
        if (trav->upnp_sock != -1 && ready(trav->upnp_sock)) {
            if (socket_error(trav->upnp_sock) == 0) {
                trav_log(k_log_level, k_sender, "%-4d: TRAV OK!!!,UPNP SOCKET CONNECTED\n ",
                         __LINE__);
                // The whole serial-number field is sent, zero-padded after the serial, and all
                // zeros without a session; a short or failed send drops the UPnP socket.
                char sn[k_xstun_sn_max] = {};
                if (trav->session.get()) std::memcpy(sn, trav->session->peer_sn, sizeof sn);
                if (::send(trav->upnp_sock, sn, sizeof sn, MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(sizeof sn))
                    return trav->upnp_sock;
                trav_log(k_log_level, "trav", "%s:%s", "pj_sock_send fail", std::strerror(errno));
            }
            // Refused or failed: a socket in error would wake every poll.
            trv_sock_close(&trav->upnp_sock);
        }
        for (int i = 0; i < k_trav_connect_socks; ++i) {
            int& fd = trav->connect_socks[i];
            if (fd == -1 || !ready(fd)) continue;
            if (socket_error(fd) == 0) {
                trav_log(k_log_level, k_sender, "%-4d: TRAV OK!!!,TRV SOCKET CONNECTED[%d]\n ",
                         __LINE__, i);
                return fd;
            }
            // A refused connect is closed so it leaves the next poll; the other connects keep
            // racing.
            trv_sock_close(&fd);
        }
    }
}

// Resetting runs ~nat_trav, which closes every descriptor except result.
void nat_trav_destory(std::unique_ptr<nat_trav> trav) {
    trav_log(k_progress_level, k_sender, "%-4d: nat_trav_destory.\n ", __LINE__);
    trav.reset();
}
