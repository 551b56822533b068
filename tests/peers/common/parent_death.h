#pragma once
// A peer ends with the process that started it. A test or stage that crashes
// or is killed must not leave its peers behind: a peer that outlives it keeps
// its ports, and the test's output open (the peer inherited it), and whoever
// reads that output (ctest) waits for it to close.
//
// The starter names itself in the peer's environment (k_parent_variable,
// test_support::peer_process does): a starter that died between the spawn
// and the peer's first look is then told from the process that adopted the
// peer, which getppid() alone would take for the starter.

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace parent_death {

// The environment variable a starter puts its process id in.
inline constexpr char k_parent_variable[] = "QV_PEER_PARENT";

// The process that started this one: the one it named, else the parent
// now.
inline pid_t starter() {
    if (const char* named = std::getenv(k_parent_variable)) {
        char* end = nullptr;
        const long pid = std::strtol(named, &end, 10);
        if (end != named && *end == '\0' && pid > 0) return static_cast<pid_t>(pid);
    }
    return ::getppid();
}

// Whether the starter is still this process's parent.
inline bool starter_alive(pid_t starter) {
    return ::getppid() == starter;
}

// Asks the kernel for SIGTERM once the thread that started this process
// ends; called first thing in main. False when the starter died before the
// request (the signal will then never come): the peer should end at once.
inline bool end_with_parent() {
    const pid_t parent = starter();
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) return false;
    return starter_alive(parent);
}

}  // namespace parent_death
