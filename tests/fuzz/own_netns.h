#pragma once
// Fuzz targets whose inputs name addresses (a redirect, a peer's addresses,
// a server name) run in a network namespace of their own, where only the
// loopback interface exists: whatever an input names, nothing leaves the
// machine, and a name or address outside loopback fails at once.

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Moves the process into a new network namespace and brings its loopback
// up; a process that cannot do so ends here rather than fuzz on the
// machine's own network.
inline void fuzz_enter_own_netns() {
    if (::unshare(CLONE_NEWNET) != 0) {
        std::perror("fuzz: a network namespace of its own is needed (unshare)");
        std::exit(1);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &ifr) != 0 ||
        (ifr.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &ifr) != 0)) {
        std::perror("fuzz: the namespace's loopback did not come up");
        std::exit(1);
    }
    ::close(fd);
}
