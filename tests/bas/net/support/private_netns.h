#pragma once
// Moves the test process into a network namespace of its own, with only a
// loopback interface that is up, carries multicast and routes the multicast
// range, so broadcast and multicast tests never reach a real interface.
//
// Entering a new user namespace needs a single-threaded process, so this
// runs from a global test environment, before any test starts the event
// loop's threads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace net_test {

inline bool write_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

inline std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Empty on success, otherwise why the namespace could not be made.
inline std::string enter_private_netns() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNET) != 0) {
        // Without the privilege, a user namespace of our own grants it.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return errno_text("unshare");
        write_file("/proc/self/setgroups", "deny");
        write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return errno_text("socket");
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
    std::string failure;
    if (::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) failure = errno_text("SIOCGIFFLAGS");
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_MULTICAST);
    if (failure.empty() && ::ioctl(s, SIOCSIFFLAGS, &ifr) != 0)
        failure = errno_text("SIOCSIFFLAGS");
    rtentry rt{};
    auto* dst = reinterpret_cast<sockaddr_in*>(&rt.rt_dst);
    dst->sin_family = AF_INET;
    dst->sin_addr.s_addr = htonl(0xE0000000);  // 224.0.0.0/4
    auto* mask = reinterpret_cast<sockaddr_in*>(&rt.rt_genmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(0xF0000000);
    rt.rt_flags = RTF_UP;
    char dev[] = "lo";
    rt.rt_dev = dev;
    if (failure.empty() && ::ioctl(s, SIOCADDRT, &rt) != 0) failure = errno_text("SIOCADDRT");
    ::close(s);
    return failure;
}

// Why this process is not in a namespace of its own; empty when it is.
inline std::string& netns_failure() {
    static std::string why = "the namespace was never attempted";
    return why;
}

class private_netns_env : public ::testing::Environment {
public:
    void SetUp() override { netns_failure() = enter_private_netns(); }
};

}  // namespace net_test

// For tests that must not run on the host's interfaces.
#define REQUIRE_PRIVATE_NETNS()                                                      \
    do {                                                                             \
        if (!net_test::netns_failure().empty())                                      \
            GTEST_SKIP() << "needs a private network namespace, which could not be " \
                            "made here ("                                            \
                         << net_test::netns_failure() << ")";                        \
    } while (0)
