// The CPU a failed connection race to a peer costs: the race of the product's
// length (every duration at its default) against a peer that answers nothing,
// with its predicted ports refused and nobody connecting in. It should sleep
// in poll for most of its 5 s, not spin. One iteration; the time is the
// race's wall time, and the counters give the CPU seconds of the whole
// process during it.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <string>

#include "nat2/nat_timeouts.h"
#include "nat2/pj2/nat_trav.h"
#include "nat2/pj2/trav_log.h"
#include "nat2/pj2/xstun_msg.h"
#include "nat2/support/plain_socket.h"

namespace {

double seconds_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double seconds_of(const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct cpu_sample {
    double process = 0;  // every thread, user and system
    double user = 0;
    double system = 0;

    static cpu_sample now() {
        cpu_sample s;
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        s.process = seconds_of(t);
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        s.user = seconds_of(u.ru_utime);
        s.system = seconds_of(u.ru_stime);
        return s;
    }
};

// The race's log lines are formatted as in the product, then dropped, so
// that the benchmark's output stays its figures.
class counted_log {
public:
    counted_log() {
        trav_log_set_sink([this](int, const std::string&, const std::string&) { ++lines_; });
    }
    ~counted_log() { trav_log_set_sink({}); }
    counted_log(const counted_log&) = delete;
    counted_log& operator=(const counted_log&) = delete;

    int lines() const { return lines_.load(); }

private:
    std::atomic<int> lines_{0};
};

// A peer whose predicted ports refuse: with a step of 1 the race connects to
// three of them, and nobody connects in.
xstun_peer silent_peer() {
    xstun_peer r{};
    xstun_addr_set_text(&r.predict_addr, "127.0.0.1");
    r.predict_addr.port = nat_test::refused_port();
    xstun_addr_set_text(&r.local_addr, "127.0.0.1");
    xstun_addr_set_text(&r.upnp_addr, "0.0.0.0");
    r.predict_delta = 1;
    return r;
}

void BM_FailedRaceCpu(benchmark::State& state) {
    nat_timeouts_set(nat_timeouts_t{});
    const counted_log log;
    const xstun_peer remote = silent_peer();
    const sockaddr_in local = test_support::loopback_addr(nat_test::refused_port());
    int result = 0;
    cpu_sample used;
    for (auto _ : state) {
        std::unique_ptr<nat_trav> trav = nat_trav_new(nullptr, &remote, &local, nullptr);
        if (!trav) {
            state.SkipWithError("the race's sockets could not be made");
            return;
        }
        const auto wall0 = std::chrono::steady_clock::now();
        const cpu_sample before = cpu_sample::now();
        result = nat_trav_statr(trav.get());
        const cpu_sample after = cpu_sample::now();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count());
        used.process += after.process - before.process;
        used.user += after.user - before.user;
        used.system += after.system - before.system;
    }
    if (result != -1) {
        state.SkipWithError("the race did not fail");
        return;
    }
    state.counters["cpu_s"] = used.process;
    state.counters["user_s"] = used.user;
    state.counters["sys_s"] = used.system;
    state.counters["log_lines"] = log.lines();
}

BENCHMARK(BM_FailedRaceCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
