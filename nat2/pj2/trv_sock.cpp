/*
 * Wraps POSIX calls for the plain descriptors of the connection race. They create a non-blocking
 * IPv4 stream socket, optionally bound with address and port reuse; listen; connect to a dotted
 * address given as length-bounded text; and close. Listen and connect map their in-progress errors
 * to k_trv_pending and other failures to -1 after a log line.
 */
#include "nat2/pj2/trv_sock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "nat2/pj2/trav_log.h"

// The header writes k_trv_pending as a literal; this stops the build on a platform whose
// EINPROGRESS differs.
static_assert(k_trv_pending == EINPROGRESS);

namespace {
const char k_sender[] = "trv_sock";
constexpr int k_log_level = 3;
// Peers that connect in while the race runs wait here until accepted.
constexpr int k_listen_backlog = 10;
}  // namespace

int sock_set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return -1;
    return ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int sock_set_reuseport(int fd, int value) {
    return ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &value, sizeof value);
}

// Both options are always tried; the result is the first one's failure if it failed, else the
// second's.
int sock_set_reuse(int fd) {
    const int on = 1;
    const int a = ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int b = sock_set_reuseport(fd, 1);
    return a != 0 ? a : b;
}

int sock_set_nodelay(int fd, int value) {
    // Any value other than 1 turns TCP_NODELAY off.
    const int on = value == 1 ? 1 : 0;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int trv_socket_tcp(const sockaddr_in* local) {
    // SOCK_CLOEXEC keeps the descriptor out of processes started by exec.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        trav_log(k_log_level, k_sender, "trv_socket_tcp,%-4d: func pj_sock_socket  err.%s\n ",
                 __LINE__, std::strerror(errno));
        return -1;
    }
    // Reuse and no-delay are set only on sockets that get bound here.
    if (local) {
        sock_set_reuse(fd);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(local), sizeof *local) != 0) {
            trav_log(k_log_level, k_sender, "%-4d: func pj_sock_bind err:%s ", __LINE__,
                     std::strerror(errno));
            ::close(fd);
            return -1;
        }
        sock_set_nodelay(fd, 1);
    }
    // A failure to switch to non-blocking is only logged; the descriptor is still returned.
    if (sock_set_nonblocking(fd) != 0)
        trav_log(k_log_level, k_sender, "%-4d: func _jsocket_set_nonblocking err ", __LINE__);
    return fd;
}

int trv_sock_listen(int fd) {
    if (fd == -1) return -1;
    if (::listen(fd, k_listen_backlog) == 0) return 0;
    if (errno == EWOULDBLOCK || errno == EAGAIN) return k_trv_pending;
    trav_log(k_log_level, k_sender, "trv_sock_connect,%-4d: func pj_sock_listen  err.%s\n ",
             __LINE__, std::strerror(errno));
    return -1;
}

int trv_sock_connect(int fd, const char* text, int len, uint16_t port) {
    if (fd == -1) return -1;
    // At most len bytes, up to the first zero, are taken; null text or len <= 0 gives an empty
    // string, which inet_pton rejects.
    const std::string host(text ? text : "", text && len > 0 ? strnlen(text, len) : 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        trav_log(k_log_level, k_sender, "trv_sock_connect,%-4d: func pj_sockaddr_init  err.%s\n ",
                 __LINE__, "invalid address");
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return 0;
    // EWOULDBLOCK also counts as pending.
    if (errno == EINPROGRESS || errno == EWOULDBLOCK) return k_trv_pending;
    trav_log(k_log_level, k_sender, "trv_sock_connect,%-4d: func pj_sock_connect  err.%s\n ",
             __LINE__, std::strerror(errno));
    return -1;
}

void trv_sock_close(int* fd) {
    if (*fd != -1) ::close(*fd);
    *fd = -1;
}
