// Loading the device tree through the transport from the simulated platform
// (server time, group list, device list) for 1,000 and 10,000 devices: the
// client's part alone. The platform runs in a child process and answers the
// two lists as it built them once before timing, so the figures hold only
// the client's work: its CPU time (every thread of this process; the
// platform's is not in it), the wall time of the load and the growth of the
// process's peak memory over one load.
//
// cold: a new web-service object's first load, every node created;
// warm: the same object loading the same tree again, every node found.
// Both are timed the same way: a load pays for parsing and freeing its own
// replies, and nothing the previous load left is torn down inside the timer
// (the previous object is released before a cold load; before either, an
// untimed server-time request replaces the object's last reply document).

#include <benchmark/benchmark.h>
#include <time.h>

#include <string>
#include <vector>

#include "bas/strand.h"
#include "bench/bench_memory.h"
#include "bench/bench_side_by_side.h"
#include "bench/websvc_bench_platform.h"
#include "server/websvc_ref.h"

namespace {

using bench_side::clock_kind;
using websvc_bench::bench_platform;

// Devices per group of the generated account.
constexpr int k_devices_per_group = 50;
// Loads of each kind whose median is reported.
constexpr int k_rounds = 10;

bool run_slot(const websvc_r& ws, void (websvc_r::*slot)(callback_m*) const) {
    bas::TAsynWaiter<void(int, bool)> waiter;
    bas::callback<void(int, bool)> done(waiter);
    (ws.*slot)(done);
    return waiter.wait(websvc_bench::k_completion_limit_ms) == k_event_signalled &&
           waiter.v1() == 0 && waiter.v2();
}

bool sign_in(const websvc_r& ws) {
    bas::TAsynWaiter<void(int, bool)> waiter;
    bas::callback<void(int, bool)> done(waiter);
    ws.authenticate("demo", "secret", done);
    return waiter.wait(websvc_bench::k_completion_limit_ms) == k_event_signalled &&
           waiter.v1() == 0;
}

struct load_times {
    std::vector<double> cpu, wall;
};

// One load, timed; false when it failed or left a tree of another size.
bool timed_load(const websvc_r& ws, unsigned int devices, load_times& into) {
    // The object's last reply document goes before the timer starts.
    if (!run_slot(ws, &websvc_r::get_server_time)) return false;
    const double cpu0 = bench_side::now(clock_kind::process_cpu);
    const double wall0 = bench_side::now(clock_kind::wall);
    const bool loaded = run_slot(ws, &websvc_r::get_group_list);
    into.wall.push_back(bench_side::now(clock_kind::wall) - wall0);
    into.cpu.push_back(bench_side::now(clock_kind::process_cpu) - cpu0);
    device_manager_r tree = ws.get_tree();
    const bool right = tree.get_all_device_count() == devices;
    tree.release();
    return loaded && right;
}

void BM_TreeLoadClient(benchmark::State& state) {
    bench_platform& plat = bench_platform::get();  // forks: before any client thread
    strand_r::set_threads_count(2);
    const int devices = static_cast<int>(state.range(0));
    plat.control("generate " + std::to_string(devices / k_devices_per_group) + " " +
                 std::to_string(devices) + " 1");
    plat.control("keep-lists on");
    load_times cold, warm;
    double peak_growth_mib = 0;
    for (auto _ : state) {
        for (int round = 0; round < k_rounds; ++round) {
            websvc_r ws;
            ws.x_new_instance();
            ws.set_addr("127.0.0.1", plat.port());
            ws.set_plat_info("ios", "bench", "1.0");
            ws.set_keep_time(60);
            bool ok = sign_in(ws);
            if (ok && round == 0) {
                // The platform builds the lists at their first ask: that
                // load is neither timed nor kept.
                load_times untimed;
                ok = timed_load(ws, static_cast<unsigned>(devices), untimed);
                ws.release();
                ws.x_new_instance();
                ws.set_addr("127.0.0.1", plat.port());
                ws.set_plat_info("ios", "bench", "1.0");
                ws.set_keep_time(60);
                ok = ok && sign_in(ws);
            }
            const bench_memory::peak_growth peak;
            ok = ok && timed_load(ws, static_cast<unsigned>(devices), cold);
            if (round == 0) peak_growth_mib = peak.grown_mib();
            ok = ok && timed_load(ws, static_cast<unsigned>(devices), warm);
            ws.release();
            if (!ok) {
                state.SkipWithError("load failed or the tree has the wrong size");
                return;
            }
        }
        state.SetIterationTime(bench_side::median(cold.wall));
    }
    plat.control("keep-lists off");
    state.counters["devices"] = devices;
    state.counters["cold_cpu_ms"] = bench_side::median(cold.cpu) * 1000;
    state.counters["cold_wall_ms"] = bench_side::median(cold.wall) * 1000;
    state.counters["warm_cpu_ms"] = bench_side::median(warm.cpu) * 1000;
    state.counters["warm_wall_ms"] = bench_side::median(warm.wall) * 1000;
    state.counters["peak_growth_MiB"] = peak_growth_mib;
    state.counters["peak_rss_MiB"] = bench_memory::peak_rss_mib();
}
BENCHMARK(BM_TreeLoadClient)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
