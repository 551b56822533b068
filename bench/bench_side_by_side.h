#pragma once
// Two ways of doing the same work, timed in the same run: a pass of each per
// iteration, taking turns going first so that neither always finds the
// caches as the other left them, and the median pass of each, as other work
// on the machine lands on single passes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench_side {

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Seconds of the median pass of each way.
struct medians {
    double first = 0;
    double second = 0;
};

template <class First, class Second>
medians side_by_side(benchmark::State& state, First first, Second second) {
    std::vector<double> first_passes, second_passes;
    auto timed = [](auto& pass, std::vector<double>& passes) {
        const auto start = clock_type::now();
        pass();
        passes.push_back(seconds_since(start));
    };
    bool first_goes_first = true;
    for (auto _ : state) {
        if (first_goes_first) {
            timed(first, first_passes);
            timed(second, second_passes);
        } else {
            timed(second, second_passes);
            timed(first, first_passes);
        }
        first_goes_first = !first_goes_first;
    }
    return {median(first_passes), median(second_passes)};
}

}  // namespace bench_side
