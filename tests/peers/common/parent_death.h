#pragma once
// A peer ends with the process that started it. A test or stage that crashes
// or is killed must not leave its peers behind: a peer that outlives it keeps
// its ports, and the test's output open (the peer inherited it), and whoever
// reads that output (ctest) waits for it to close.

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace parent_death {

// Asks the kernel for SIGTERM once the thread that started this process
// ends; called first thing in main. False when the parent died before the
// request (the signal will then never come): the peer should end at once.
inline bool end_with_parent() {
    const pid_t parent = ::getppid();
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) return false;
    return ::getppid() == parent;
}

}  // namespace parent_death
