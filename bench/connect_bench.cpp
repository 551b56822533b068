// Device login on the direct path over loopback: the time from authenticate
// to the arbiter's first report, against the simulated camera, as the median
// of 100 logins. Each login runs the whole road: connect, login message,
// reply header and body, policy decision, report. The camera's log, which
// holds every login message with its digest, goes to a temporary file that
// is removed at the end, never to the benchmark's output.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "bas/asio_svc.h"
#include "bas/strand_ref.h"
#include "connect/authenticate.h"
#include "connect/record_text.h"
#include "tests/support/peer_log.h"
#include "tests/support/peer_process.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int k_logins = 100;
// Bounds a broken run; a loopback login takes a small fraction of it.
constexpr std::chrono::seconds k_report_limit{10};

bool can_create(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The first report of one login.
class first_report {
public:
    authenticate::result_callback_t callback() {
        return authenticate::result_callback_t(
            [this](int err, retained<socket_r> socket, int, int, int) {
                std::lock_guard<std::mutex> g(m_);
                if (done_) return;
                done_ = true;
                err_ = err;
                socket_ = socket;
                at_ = clock_type::now();
                cv_.notify_all();
            });
    }
    bool wait() {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, k_report_limit, [this] { return done_; });
    }
    int err() const { return err_; }
    clock_type::time_point at() const { return at_; }
    // Closes the logged-in connection, as a session ending would.
    void drop() {
        std::lock_guard<std::mutex> g(m_);
        if (socket_.get()) socket_->close_socket();
        socket_ = retained<socket_r>();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    int err_ = -1;
    retained<socket_r> socket_;
    clock_type::time_point at_;
};

void direct_login_first_report(benchmark::State& state) {
    strand_r::set_threads_count(2);
    const test_support::peer_log camera_log("/tmp/qv_connect_bench_XXXXXX", "camera.log");
    // A camera that cannot open its log writes it to standard error instead.
    if (!can_create(camera_log.path())) {
        state.SkipWithError("no temporary folder for the camera's log");
        return;
    }
    test_support::peer_process camera(
        test_support::peer_program("camera_peer"),
        {"--user", "admin", "--password", "12345", "--log", camera_log.path()});
    if (!camera.started()) {
        state.SkipWithError(("camera peer: " + camera.error()).c_str());
        return;
    }
    connect_info_t info;
    info.kind = k_device_kind_race;
    info.policy = QV_CONNECT_POLICY_TREE;
    record_text_set(info.endpoints[k_endpoint_direct_1].host, "127.0.0.1");
    info.endpoints[k_endpoint_direct_1].port = camera.port();
    auth_info_t login;
    record_text_set(login.user, "admin");
    record_text_set(login.password, "12345");
    record_text_set(login.sn, "QV0123456789A");

    std::vector<double> ms;
    ms.reserve(k_logins);
    for (auto _ : state) {
        first_report report;
        authenticate_t* arbiter = mem_create_object<authenticate_t>();
        const clock_type::time_point start = clock_type::now();
        arbiter->authenticate(login, info, report.callback());
        arbiter->release();
        if (!report.wait() || report.err() != 0) {
            state.SkipWithError("login failed");
            report.drop();
            return;
        }
        const std::chrono::duration<double> took = report.at() - start;
        state.SetIterationTime(took.count());
        ms.push_back(took.count() * 1000.0);
        report.drop();
    }
    std::sort(ms.begin(), ms.end());
    const size_t mid = ms.size() / 2;
    state.counters["median_ms"] = ms.size() % 2 ? ms[mid] : (ms[mid - 1] + ms[mid]) / 2;
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
}

BENCHMARK(direct_login_first_report)
    ->Iterations(k_logins)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
