// The web-service transport: one 5 MB reply gathered in 1,024-byte reads,
// and 1,000 sequential requests on one kept-alive connection.

#include <benchmark/benchmark.h>

#include "bas/cxml.h"
#include "bas/strand.h"
#include "bench/websvc_bench_platform.h"
#include "server/server_impl.h"
#include "server/soap_envelope.h"

namespace {

using websvc_bench::bench_platform;

// 5 × 1024 × 1024 = 5,242,880 bytes.
constexpr int k_large_reply_bytes = 5 * 1024 * 1024;
constexpr int k_sequential_requests = 1000;

char* soap(const char* op) {
    CXml doc;
    BuildEnvelope(op, doc, MSG_TYPE_CLIENT);
    return doc.encode();
}

ServerImpl* make_transport() {
    ServerImpl* s = mem_create_object<ServerImpl>();
    // The first `get()` forks the platform child, and its port is the one the transport connects
    // to.
    s->set_addr("127.0.0.1", bench_platform::get().port());
    s->set_plat_info("ios", "bench", "1.0");
    s->set_keep_time(60);
    return s;
}

void BM_LargeReply(benchmark::State& state) {
    bench_platform& plat = bench_platform::get();  // forks: before any client thread
    strand_r::set_threads_count(2);
    ServerImpl* transport = make_transport();
    for (auto _ : state) {
        state.PauseTiming();
        // The platform is told, untimed, to answer the next GetTime with a bulk reply of this
        // size.
        plat.control("script GetTime bulk " + std::to_string(k_large_reply_bytes));
        state.ResumeTiming();
        bas::TAsynWaiter<void(unsigned int, std::size_t)> waiter;
        auto* target = &waiter;
        // Forwards the reply code and the text length (0 when the text is null) to the waiter.
        websvc_reply_t done([target](unsigned int code, const char* text) {
            auto* w = target;
            bas::TAsynWaiter<void(unsigned int, std::size_t)>::cbfunc(&w, code,
                                                                      text ? std::strlen(text) : 0);
        });
        transport->send_message("GetTime", soap("GetTime"), done, MSG_TYPE_CLIENT);
        // The run counts as failed on timeout, on a nonzero code, or on a length other than
        // 5,242,882 bytes.
        if (waiter.wait(websvc_bench::k_completion_limit_ms) != k_event_signalled ||
            waiter.v1() != 0 || waiter.v2() != static_cast<std::size_t>(k_large_reply_bytes) + 2)
            state.SkipWithError("reply failed");
    }
    transport->release();
    state.SetBytesProcessed(state.iterations() * k_large_reply_bytes);
    state.counters["peak_rss_MiB"] = websvc_bench::peak_rss_mib();
}
BENCHMARK(BM_LargeReply)->Unit(benchmark::kMillisecond)->UseRealTime();

int connections(const bench_platform& plat) {
    // An "ok N" answer gives N, for example "ok 3" gives 3. Any other answer gives -1.
    const std::string answer = plat.control("connections");
    return answer.rfind("ok ", 0) == 0 ? std::stoi(answer.substr(3)) : -1;
}

void BM_SequentialKeptAlive(benchmark::State& state) {
    bench_platform& plat = bench_platform::get();  // forks: before any client thread
    strand_r::set_threads_count(2);
    ServerImpl* transport = make_transport();
    for (auto _ : state) {
        const int before = connections(plat);
        bas::TAsynWaiter<void(unsigned int)> last;
        auto* target = &last;
        for (int i = 0; i < k_sequential_requests; ++i) {
            websvc_reply_t done;
            // Only the last request gets a callback, and its reply is taken as the end of the
            // batch.
            if (i + 1 == k_sequential_requests) {
                done = [target](unsigned int code, const char*) {
                    auto* w = target;
                    bas::TAsynWaiter<void(unsigned int)>::cbfunc(&w, code);
                };
            }
            transport->send_message("GetTime", soap("GetTime"), done, MSG_TYPE_CLIENT);
        }
        if (last.wait(websvc_bench::k_completion_limit_ms) != k_event_signalled || last.v1() != 0)
            state.SkipWithError("requests failed");
        // Set on every iteration, so the value from the last iteration is the one reported.
        state.counters["new_connections"] = connections(plat) - before;
    }
    transport->release();
    state.SetItemsProcessed(state.iterations() * k_sequential_requests);
}
BENCHMARK(BM_SequentialKeptAlive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
