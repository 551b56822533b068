#pragma once
// Blocking waits of the targets' own peers and drivers, resumed after a
// signal. libFuzzer keeps its per-input time limit with an interval timer (a
// SIGALRM every half limit plus one second) whose handler is installed
// without SA_RESTART, so a poll() or connect() the signal lands in, on any
// thread of the target, fails with EINTR. That is neither the code under
// test nor a time-out: these calls go on for what is left of their time.

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace fuzz_support {

// Waits up to ms for events on fd; true when poll() reported any (an error
// or hang-up too), false once the time is up.
inline bool wait_for(int fd, short events, int ms) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

// connect() of a blocking socket. One the signal interrupts goes on in the
// kernel and is waited for, up to ms; true once connected.
inline bool connect_resumed(int fd, const sockaddr* to, socklen_t size, int ms) {
    if (::connect(fd, to, size) == 0) return true;
    if (errno != EINTR || !wait_for(fd, POLLOUT, ms)) return false;
    int error = 0;
    socklen_t len = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

}  // namespace fuzz_support
