// Strand post throughput and post-to-run latency, with one and then two
// worker threads (the loop never shrinks, so the one-thread cases run first).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "bas/callback.h"
#include "bas/strand.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Counts down completions from worker threads under one mutex. `reset` must come before the posts
// it covers. `done` is called once per run target. `wait` blocks until the count is zero or below,
// so `reset(0)` returns at once.
class completion {
public:
    void reset(int expected) {
        std::lock_guard<std::mutex> g(m_);
        left_ = expected;
    }
    void done() {
        std::lock_guard<std::mutex> g(m_);
        // Only the step that reaches exactly zero notifies. A count pushed below zero still
        // satisfies the `wait` predicate.
        if (--left_ == 0) cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return left_ <= 0; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int left_ = 0;
};

// Throughput: a batch of posts spread over `strands` strands, timed until the
// last one ran.
void post_throughput(benchmark::State& state, int threads) {
    // The thread count is set before any strand of this case is made.
    strand_r::set_threads_count(threads);
    const int strands = static_cast<int>(state.range(0));
    constexpr int k_batch = 10000;
    std::vector<strand_r> s(strands);
    for (auto& one : s) one.x_new_instance();
    completion c;
    // One callback object is shared by every post, and each run of it counts one completion.
    bas::callback<void()> cb([&c] { c.done(); });
    for (auto _ : state) {
        // The count is set before the first post, so a target that runs at once cannot decrement a
        // stale count.
        c.reset(k_batch);
        // Posts go round-robin: with 4 strands, post 0 goes to strand 0 and post 5 to strand 1, so
        // each strand gets 2500 of the 10000.
        for (int i = 0; i < k_batch; ++i) s[i % strands].post(cb);
        c.wait();
    }
    state.SetItemsProcessed(state.iterations() * k_batch);
    // Reports the thread count the service actually runs, not the one requested.
    state.counters["worker_threads"] = asio_svc_get()->thread_count();
    for (auto& one : s) one.release();
}

// Latency: one post at a time, from posting to the target starting.
void post_latency(benchmark::State& state, int threads) {
    strand_r::set_threads_count(threads);
    strand_r s;
    s.x_new_instance();
    completion c;
    // Only one post is in flight and the loop waits for it. So `posted` is not overwritten while
    // the target reads it, and `samples` is sorted only after all targets ran.
    clock_type::time_point posted;
    std::vector<double> samples;
    // The callback's `push_back` does not reallocate until more than 65536 samples exist.
    samples.reserve(1 << 16);
    bas::callback<void()> cb([&] {
        samples.push_back(
            std::chrono::duration<double, std::micro>(clock_type::now() - posted).count());
        c.done();
    });
    for (auto _ : state) {
        c.reset(1);
        posted = clock_type::now();
        s.post(cb);
        c.wait();
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        // The percentiles are indexes into the sorted samples: with 1000 samples, p50 is
        // `samples[500]` and p99 is `samples[990]`.
        state.counters["p50_us"] = samples[samples.size() / 2];
        state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    }
    state.counters["worker_threads"] = asio_svc_get()->thread_count();
    s.release();
}

void BM_StrandPost_1Thread(benchmark::State& s) {
    post_throughput(s, 1);
}
void BM_StrandLatency_1Thread(benchmark::State& s) {
    post_latency(s, 1);
}
void BM_StrandPost_2Threads(benchmark::State& s) {
    post_throughput(s, 2);
}
void BM_StrandLatency_2Threads(benchmark::State& s) {
    post_latency(s, 2);
}

// The one-thread cases are registered first. `Arg` is the number of strands. Real time is used
// because the work runs on worker threads.
BENCHMARK(BM_StrandPost_1Thread)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_StrandLatency_1Thread)->UseRealTime();
BENCHMARK(BM_StrandPost_2Threads)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_StrandLatency_2Threads)->UseRealTime();

}  // namespace
