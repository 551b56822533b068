#pragma once
// Two ways of doing the same work, timed in the same run, pass against pass:
// - they take turns going first, so that neither always finds the caches as
//   the other left them;
// - passes repeat until each way has run for at least k_min_seconds;
// - each pair of passes gives one ratio, and the figure is the median of
//   those ratios with their spread: other work on a shared machine lands on
//   single passes, and a ratio of passes run back to back sees the same
//   load on both;
// - passes are timed on a CPU clock, so that time the scheduler gave to
//   other processes counts for neither side. Work done on the calling thread
//   is timed on that thread's clock; work the event loop's threads do, on
//   the process's clock (the caller then only waits).

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench_side {

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Each way runs at least this long, so that a ratio is not one scheduler
// slice.
inline constexpr double k_min_seconds = 3.0;
// Pairs at least, however long a pass takes, so that a median exists.
inline constexpr int k_min_pairs = 5;

enum class clock_kind {
    thread_cpu,   // the work runs on the calling thread
    process_cpu,  // the work runs on other threads of this process
    wall,         // the work waits on something outside the process
};

inline double now(clock_kind kind) {
    if (kind == clock_kind::wall)
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    timespec t{};
    clock_gettime(
        kind == clock_kind::thread_cpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

inline double median(std::vector<double> v) {
    return quantile(std::move(v), 0.5);
}

// Seconds of the median pass of each way, and second over first pass by
// pass: the median ratio and the 10th and 90th percentiles around it.
struct pairs_result {
    double first = 0;
    double second = 0;
    double ratio = 0;
    double ratio_low = 0;
    double ratio_high = 0;
    int pairs = 0;
    double total_seconds = 0;  // of both ways, for the benchmark's own time
};

template <class First, class Second>
pairs_result run_pairs(First first, Second second, clock_kind clock = clock_kind::thread_cpu,
                       double min_seconds = k_min_seconds) {
    std::vector<double> first_passes, second_passes, ratios;
    double first_total = 0, second_total = 0;
    auto timed = [clock](auto& pass) {
        const double start = now(clock);
        pass();
        benchmark::ClobberMemory();
        return now(clock) - start;
    };
    bool first_goes_first = true;
    while (first_total < min_seconds || second_total < min_seconds ||
           static_cast<int>(ratios.size()) < k_min_pairs) {
        double a, b;
        if (first_goes_first) {
            a = timed(first);
            b = timed(second);
        } else {
            b = timed(second);
            a = timed(first);
        }
        first_goes_first = !first_goes_first;
        first_passes.push_back(a);
        second_passes.push_back(b);
        first_total += a;
        second_total += b;
        if (a > 0) ratios.push_back(b / a);
    }
    pairs_result r;
    r.first = median(first_passes);
    r.second = median(second_passes);
    r.ratio = median(ratios);
    r.ratio_low = quantile(ratios, 0.1);
    r.ratio_high = quantile(ratios, 0.9);
    r.pairs = static_cast<int>(first_passes.size());
    r.total_seconds = first_total + second_total;
    return r;
}

// The ratio and its spread as counters name, name_p10, name_p90, with the
// number of pairs.
inline void report_ratio(benchmark::State& state, const std::string& name, double ratio, double low,
                         double high, int pairs) {
    state.counters[name] = ratio;
    state.counters[name + "_p10"] = low;
    state.counters[name + "_p90"] = high;
    state.counters["pairs"] = pairs;
}

// The benchmark's loop around run_pairs: register with Iterations(1) and
// UseManualTime; the iteration's time is that of both ways.
template <class First, class Second>
pairs_result side_by_side(benchmark::State& state, First first, Second second,
                          clock_kind clock = clock_kind::thread_cpu) {
    pairs_result r;
    for (auto _ : state) {
        r = run_pairs(first, second, clock);
        state.SetIterationTime(r.total_seconds);
    }
    return r;
}

}  // namespace bench_side
