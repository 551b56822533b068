// Loading the device tree through the transport from the simulated platform
// (group list, server time, device list) for 1,000 and 10,000 devices, with
// the process's peak memory.

#include <benchmark/benchmark.h>

#include "bas/strand.h"
#include "bench/websvc_bench_platform.h"
#include "server/websvc_ref.h"

namespace {

using websvc_bench::bench_platform;

// Devices per group of the generated account.
constexpr int k_devices_per_group = 50;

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

void BM_TreeLoad(benchmark::State& state) {
    bench_platform& plat = bench_platform::get();  // forks: before any client thread
    strand_r::set_threads_count(2);
    const int devices = static_cast<int>(state.range(0));
    plat.control("generate " + std::to_string(devices / k_devices_per_group) + " " +
                 std::to_string(devices) + " 1");
    for (auto _ : state) {
        state.PauseTiming();
        websvc_r ws;
        ws.x_new_instance();
        ws.set_addr("127.0.0.1", plat.port());
        ws.set_plat_info("ios", "bench", "1.0");
        ws.set_keep_time(60);
        if (!sign_in(ws)) state.SkipWithError("sign-in failed");
        state.ResumeTiming();
        if (!run_slot(ws, &websvc_r::get_group_list)) state.SkipWithError("load failed");
        state.PauseTiming();
        device_manager_r tree = ws.get_tree();
        if (tree.get_all_device_count() != static_cast<unsigned int>(devices))
            state.SkipWithError("wrong device count");
        tree.release();
        ws.release();
        state.ResumeTiming();
    }
    state.counters["devices"] = devices;
    state.counters["peak_rss_MiB"] = websvc_bench::peak_rss_mib();
}
BENCHMARK(BM_TreeLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
