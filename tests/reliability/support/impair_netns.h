#pragma once
// Two network namespaces of the test's own joined by a veth pair whose ends
// both delay, jitter and drop what they send: the test process (the phone)
// lives in the first, and the camera is started in the second, so that every
// byte between them crosses the impaired link.
//
// The namespaces are made by a global test environment while the process is
// still single-threaded (entering a user namespace needs that). Tests that
// need the link call REQUIRE_IMPAIRED_LINK(), which skips with the reason
// where namespaces, the veth pair or the queueing discipline cannot be made.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bas/net/support/private_netns.h"
#include "lansearch/support/lan_netns.h"

extern char** environ;

namespace impair_test {

inline constexpr const char* k_phone_if = "imp0";
inline constexpr const char* k_camera_if = "imp1";
inline constexpr const char* k_phone_ip = "10.77.0.1";
inline constexpr const char* k_camera_ip = "10.77.0.2";
inline constexpr const char* k_link_mask = "255.255.255.0";

// A mobile link at its worst usable: 2 % of the packets lost and 100 ms
// (+-20 ms) of delay on each end, so both directions suffer it and a round
// trip takes about 200 ms.
inline const std::vector<std::string>& impairment() {
    static const std::vector<std::string> args{"netem", "loss", "2%", "delay", "100ms", "20ms"};
    return args;
}

// The queueing-discipline tool is quick; a run that takes this long hangs.
inline constexpr std::chrono::seconds k_tool_limit{10};

struct link_state {
    // Why the link could not be made; empty when it was.
    std::string failure = "the link was never attempted";
    // The camera's namespace, for setns.
    int camera_ns = -1;
};

inline link_state& impaired_link() {
    static link_state state;
    return state;
}

// Moves a link of this namespace into the namespace behind ns_fd.
inline std::string move_link(const char* name, int ns_fd) {
    const unsigned index = if_nametoindex(name);
    if (index == 0) return net_test::errno_text("if_nametoindex");
    struct {
        nlmsghdr h;
        ifinfomsg i;
        char attrs[64];
    } req{};
    req.h.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    req.h.nlmsg_type = RTM_NEWLINK;
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    req.i.ifi_family = AF_UNSPEC;
    req.i.ifi_index = static_cast<int>(index);
    const uint32_t fd = static_cast<uint32_t>(ns_fd);
    if (!lan_test::nl_add(&req.h, sizeof req, IFLA_NET_NS_FD, &fd, sizeof fd))
        return "netlink request too big";
    return lan_test::nl_request(&req.h, "moving the link");
}

// TCP send buffers in the camera's namespace (least, first, most): an
// embedded camera's, not a server's. The simulated camera writes video as
// fast as its socket takes it; with the kernel's megabytes, the camera and
// its relay would hold every reply behind many seconds of queued video, a
// backlog that no camera streaming at its encoder's rate builds.
inline constexpr const char* k_camera_send_buffers = "4096 16384 65536";

// Brings the link up with its address; the subnet route follows.
inline std::string configure_end(const char* name, const char* ip) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return net_test::errno_text("socket");
    std::string failure = lan_test::link_up(s, "lo");
    if (failure.empty()) failure = lan_test::link_up(s, name);
    if (failure.empty()) failure = lan_test::set_address(s, name, ip, k_link_mask);
    ::close(s);
    return failure;
}

// Runs `tc qdisc add dev <name> root <impairment>` in this namespace; the
// tool's own complaint is the failure (a kernel without the discipline
// answers that the kind is unknown).
inline std::string impair(const char* name) {
    std::vector<std::string> args{"tc", "qdisc", "add", "dev", name, "root"};
    for (const std::string& a : impairment()) args.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return net_test::errno_text("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, "tc", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return std::string("tc: ") + std::strerror(rc);
    }
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + k_tool_limit;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    ::kill(pid, SIGKILL);  // only matters when it hung
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::string();
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    std::string command;
    for (const std::string& a : args) command += (command.empty() ? "" : " ") + a;
    return command + ": " + (said.empty() ? "failed" : said);
}

inline bool enter(int ns_fd) {
    return ::setns(ns_fd, CLONE_NEWNET) == 0;
}

// Empty on success, otherwise why the link could not be made.
inline std::string make_impaired_link(link_state* state) {
    std::string failure = net_test::enter_private_netns();
    if (!failure.empty()) return failure;
    const int phone_ns = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (phone_ns < 0) return net_test::errno_text("open the namespace");
    if (::unshare(CLONE_NEWNET) != 0) {
        failure = net_test::errno_text("unshare the camera's namespace");
        ::close(phone_ns);
        return failure;
    }
    state->camera_ns = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (state->camera_ns < 0) failure = net_test::errno_text("open the camera's namespace");
    if (!enter(phone_ns) && failure.empty()) failure = net_test::errno_text("setns");
    ::close(phone_ns);
    if (!failure.empty()) return failure;

    failure = lan_test::make_veth(k_phone_if, k_camera_if);
    if (failure.empty()) failure = move_link(k_camera_if, state->camera_ns);
    if (failure.empty()) failure = configure_end(k_phone_if, k_phone_ip);
    if (failure.empty()) failure = impair(k_phone_if);
    if (!failure.empty()) return failure;

    const int own = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (own < 0) return net_test::errno_text("open the namespace");
    if (!enter(state->camera_ns)) {
        ::close(own);
        return net_test::errno_text("setns into the camera's namespace");
    }
    failure = configure_end(k_camera_if, k_camera_ip);
    if (failure.empty() &&
        !net_test::write_file("/proc/sys/net/ipv4/tcp_wmem", k_camera_send_buffers))
        failure = net_test::errno_text("the camera's send buffers");
    if (failure.empty()) failure = impair(k_camera_if);
    if (!enter(own) && failure.empty()) failure = net_test::errno_text("setns back");
    ::close(own);
    return failure;
}

class impaired_link_env : public ::testing::Environment {
public:
    void SetUp() override { impaired_link().failure = make_impaired_link(&impaired_link()); }
};

// A thread that stays inside a namespace and runs there what it is given:
// sockets made there, and programs started there, belong to the namespace.
// A simulated peer asks to be ended when the thread that started it ends, so
// the thread must outlive the peers it starts.
class namespace_thread {
public:
    explicit namespace_thread(int ns_fd)
        : thread_([this, ns_fd] {
              const bool entered = enter(ns_fd);
              std::unique_lock<std::mutex> g(lock_);
              for (;;) {
                  wake_.wait(g, [this] { return task_ || stop_; });
                  if (!task_) return;
                  if (entered) task_();
                  task_ = nullptr;
                  wake_.notify_all();
              }
          }) {}
    ~namespace_thread() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    namespace_thread(const namespace_thread&) = delete;
    namespace_thread& operator=(const namespace_thread&) = delete;

    // What fn returns, or failed when the namespace could not be entered.
    template <class T, class Fn>
    T run(T failed, Fn fn) {
        T result = std::move(failed);
        std::unique_lock<std::mutex> g(lock_);
        task_ = [&] { result = fn(); };
        wake_.notify_all();
        wake_.wait(g, [this] { return !task_; });
        return result;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::function<void()> task_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts at once and uses the members above
};

}  // namespace impair_test

// For tests that need the impaired link between the phone and the camera.
#define REQUIRE_IMPAIRED_LINK()                                                              \
    do {                                                                                     \
        if (!impair_test::impaired_link().failure.empty())                                   \
            GTEST_SKIP() << "needs two network namespaces joined by a veth pair with netem " \
                            "on both ends, which could not be made here ("                   \
                         << impair_test::impaired_link().failure << ")";                     \
    } while (0)
