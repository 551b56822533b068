#pragma once
// Runs a simulated peer as a child process for the length of a test: spawns
// the program with its arguments, reads the port it announces as its first
// line on standard output (with a bounded wait), can feed lines to its
// standard input, and kills and reaps it on destruction.
//
//   test_support::peer_process camera(test_support::peer_program("camera_peer"),
//                                     {"--mode", "accept"});
//   ASSERT_TRUE(camera.started()) << camera.error();
//   connect_to("127.0.0.1", camera.port());

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "peers/common/parent_death.h"

extern char** environ;

namespace test_support {

// A peer that has not announced its port by then failed to start.
inline constexpr std::chrono::milliseconds k_peer_start_limit{10000};

#ifdef QV_PEER_DIR
// The peer program name as built next to the tests.
inline std::string peer_program(const char* name) {
    return std::string(QV_PEER_DIR) + "/" + name;
}
#endif

class peer_process {
public:
    peer_process(const std::string& program, const std::vector<std::string>& args,
                 std::chrono::milliseconds start_limit = k_peer_start_limit) {
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            error_ = std::string("pipe: ") + std::strerror(errno);
            close_fds(in, out);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The peer learns who started it from its environment, not from
        // its parent after it runs: a starter killed in between would
        // otherwise look alive (see tests/peers/common/parent_death.h).
        const std::string named = std::string(parent_death::k_parent_variable) + "=";
        const std::string starter = named + std::to_string(::getpid());
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, named.c_str(), named.size()) != 0) env.push_back(*e);
        env.push_back(const_cast<char*>(starter.c_str()));
        env.push_back(nullptr);
        const int rc =
            ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        if (rc != 0) {
            pid_ = -1;
            error_ = program + ": " + std::strerror(rc);
            return;
        }
        read_port(start_limit);
    }

    ~peer_process() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (stdout_ >= 0) ::close(stdout_);
    }

    peer_process(const peer_process&) = delete;
    peer_process& operator=(const peer_process&) = delete;

    bool started() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& error() const { return error_; }

    // Writes line and a newline to the peer's standard input.
    bool send_line(const std::string& line = "go") {
        if (stdin_ < 0) return false;
        // A peer that has died must fail the write, not end the test run.
        static const bool sigpipe_ignored = [] {
            ::signal(SIGPIPE, SIG_IGN);
            return true;
        }();
        (void)sigpipe_ignored;
        const std::string l = line + "\n";
        return ::write(stdin_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    }

private:
    static void close_fds(int (&a)[2], int (&b)[2]) {
        for (int fd : {a[0], a[1], b[0], b[1]})
            if (fd >= 0) ::close(fd);
    }

    void read_port(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string line;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                error_ = "no port announced in time";
                return;
            }
            pollfd p{stdout_, POLLIN, 0};
            const int n = ::poll(&p, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) continue;
            char c = 0;
            const ssize_t got = ::read(stdout_, &c, 1);
            if (got <= 0) {
                error_ = "peer ended before announcing its port";
                return;
            }
            if (c == '\n') break;
            line.push_back(c);
        }
        const long port = std::strtol(line.c_str(), nullptr, 10);
        if (port <= 0 || port > 65535) {
            error_ = "bad port line: " + line;
            return;
        }
        port_ = static_cast<uint16_t>(port);
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    uint16_t port_ = 0;
    std::string error_;
};

}  // namespace test_support
