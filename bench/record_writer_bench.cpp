// The local record writer on a live stream of 25 frames per second at
// 4 Mbit/s with a 200 KB key frame every 2 s: latency of each record() call
// and CPU cost, against write(2) of the very same bytes in the same run.
// The writer runs on the stream's thread, so its latency is what the stream
// waits for.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_side_by_side.h"
#include "utility/local_record.h"
#include "utility/record_format.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int k_fps = 25;
constexpr int k_seconds = 60;
constexpr int k_gop = 50;                          // a key frame every 2 s
constexpr uint32_t k_key_bytes = 200 * 1000;       // 200 KB
constexpr uint32_t k_bitrate_bytes = 4000000 / 8;  // 4 Mbit/s
// The other 49 frames of a group share what the key frame leaves of 2 s.
constexpr uint32_t k_plain_bytes = (2 * k_bitrate_bytes - k_key_bytes) / (k_gop - 1);

struct frame_t {
    std::vector<unsigned char> data;
    int16_t type;
    uint64_t ts;
};

std::vector<frame_t> make_stream() {
    std::vector<frame_t> out;
    for (int i = 0; i < k_fps * k_seconds; ++i) {
        frame_t f;
        f.type = i % k_gop == 0 ? 1 : 0;
        f.ts = 1000000 + uint64_t(i) * 1000 / k_fps;
        f.data.assign(16 + (f.type ? k_key_bytes : k_plain_bytes), 0x88);
        std::memcpy(f.data.data() + 16, "\0\0\0\1", 4);
        out.push_back(std::move(f));
    }
    return out;
}

// The bytes the writer puts into the file for each frame, as one buffer per
// frame for write(2).
std::vector<std::vector<unsigned char>> file_records(const std::vector<frame_t>& frames) {
    std::vector<std::vector<unsigned char>> out;
    for (const frame_t& f : frames) {
        std::vector<unsigned char> r(16 + utility::record_format::padded_length(f.data.size()), 0);
        std::memcpy(r.data() + 16, f.data.data(), f.data.size());
        out.push_back(std::move(r));
    }
    return out;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

std::string temp_path(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + std::to_string(::getpid());
}

// The whole stream written by the writer and by write(2), pass against pass
// on this thread's CPU clock (both write from it; the kernel's work for the
// calls is in that clock too); each call's wall-clock latency is kept for
// the percentiles.
void BM_RecordVersusWrite(benchmark::State& state) {
    const std::vector<frame_t> frames = make_stream();
    const std::vector<std::vector<unsigned char>> records = file_records(frames);
    const std::string rec_path = temp_path("qv_bench_record_");
    const std::string raw_path = temp_path("qv_bench_raw_");
    std::vector<double> rec_us, raw_us;
    uint64_t bytes = 0;
    auto record_pass = [&] {
        local_record_r w;
        w.x_new_instance();
        _LOCAL_RECORD_PARAM_INL p{};
        std::strncpy(p.path, rec_path.c_str(), sizeof p.path - 1);
        w.init(p);
        for (const frame_t& f : frames) {
            PROTO_FRAME_DATA_ d{};
            d.frame_type = static_cast<uint16_t>(f.type);
            d.time = f.ts;
            d.length = static_cast<uint32_t>(f.data.size());
            d.data = const_cast<unsigned char*>(f.data.data());
            uint32_t seconds = 0;
            const auto t0 = clock_type::now();
            benchmark::DoNotOptimize(w.record(&d, &seconds));
            rec_us.push_back(
                std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
        }
        w.uninit();
        w.release();
    };
    auto write_pass = [&] {
        const int fd = ::open(raw_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::write(fd, records[0].data(), 224));
        bytes = 0;
        for (const std::vector<unsigned char>& r : records) {
            const auto t0 = clock_type::now();
            benchmark::DoNotOptimize(::write(fd, r.data(), r.size()));
            raw_us.push_back(
                std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
            bytes += r.size();
        }
        ::close(fd);
    };
    const bench_side::pairs_result r = bench_side::side_by_side(state, write_pass, record_pass);
    ::unlink(rec_path.c_str());
    ::unlink(raw_path.c_str());
    const double mb = static_cast<double>(bytes) / 1e6;
    state.counters["record_p50_us"] = percentile(rec_us, 0.50);
    state.counters["record_p99_us"] = percentile(rec_us, 0.99);
    state.counters["write_p50_us"] = percentile(raw_us, 0.50);
    state.counters["write_p99_us"] = percentile(raw_us, 0.99);
    state.counters["record_cpu_MBps"] = mb / r.second;
    state.counters["write_cpu_MBps"] = mb / r.first;
    bench_side::report_ratio(state, "record_over_write", r.ratio, r.ratio_low, r.ratio_high,
                             r.pairs);
    state.counters["stream_MBps"] = k_bitrate_bytes / 1e6;
}
BENCHMARK(BM_RecordVersusWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
