// The record readers: forward reading speed of a version-3 recording,
// version-3 seek latency, the worst backward scan of the older versions (a
// stretch without any start code, walked a byte at a time), and the memory
// one open reader holds.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bas/mem.h"
#include "utility/local_record.h"
#include "utility/record_format.h"
#include "utility/record_reader.h"

namespace {

using utility::record_format::store_u32;
using utility::record_format::store_u64;

std::string temp_path(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + std::to_string(::getpid());
}

// Ten minutes at 25 frames per second, 4 Mbit/s, 200 KB key frames every
// 2 s, with 8 kHz audio frames between the video frames (about 300 MB).
const std::string& v3_recording() {
    static const std::string path = [] {
        const std::string p = temp_path("qv_bench_v3_");
        local_record_r w;
        w.x_new_instance();
        _LOCAL_RECORD_PARAM_INL param{};
        std::strncpy(param.path, p.c_str(), sizeof param.path - 1);
        w.init(param);
        std::vector<unsigned char> key(16 + 200000, 0x88), plain(16 + 16326, 0x88),
            audio(16 + 160, 0x77);
        std::memcpy(key.data() + 16, "\0\0\0\1", 4);
        std::memcpy(plain.data() + 16, "\0\0\0\1", 4);
        for (int i = 0; i < 25 * 600; ++i) {
            PROTO_FRAME_DATA_ f{};
            std::vector<unsigned char>& v = i % 50 == 0 ? key : plain;
            f.frame_type = i % 50 == 0 ? 1 : 0;
            f.time = 5000000 + uint64_t(i) * 40;
            f.length = static_cast<uint32_t>(v.size());
            f.data = v.data();
            uint32_t s = 0;
            w.record(&f, &s);
            f.frame_type = 5;
            f.time += 20;
            f.length = static_cast<uint32_t>(audio.size());
            f.data = audio.data();
            w.record(&f, &s);
        }
        w.uninit();
        w.release();
        return p;
    }();
    return path;
}

void BM_V3ReadNext(benchmark::State& state) {
    const std::string& path = v3_recording();
    uint64_t bytes = 0;
    for (auto _ : state) {
        record_file_info info{};
        int code = 0;
        auto r = open_record_reader(path.c_str(), &info, &code);
        playback_frame_info_ f;
        while (r->read_next(&f, true)) {
            bytes += static_cast<uint64_t>(f.length);
            mem_free(f.data);
            f = playback_frame_info_();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_V3ReadNext)->Unit(benchmark::kMillisecond);

void BM_V3SeekAndReadKeyFrame(benchmark::State& state) {
    const std::string& path = v3_recording();
    record_file_info info{};
    int code = 0;
    auto r = open_record_reader(path.c_str(), &info, &code);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> percent(0, 100);
    for (auto _ : state) {
        r->seek(percent(rng));
        playback_frame_info_ f;
        r->read_next(&f, true);
        mem_free(f.data);
    }
}
BENCHMARK(BM_V3SeekAndReadKeyFrame)->Unit(benchmark::kMicrosecond);

// A version-2 file of one video frame followed by 64 MB of audio: seeking to
// its end walks back over every byte to find the frame.
const std::string& v2_worst_case() {
    static const std::string path = [] {
        const std::string p = temp_path("qv_bench_v2_");
        std::vector<unsigned char> b(224, 0);
        std::memcpy(b.data(), "qvv v2.0", 8);
        store_u32(b.data() + 64, 600);
        auto add = [&b](uint32_t type, uint64_t time, uint32_t len, unsigned char fill, bool code) {
            const size_t at = b.size();
            b.resize(at + 16 + len, fill);
            store_u32(b.data() + at, type);
            store_u64(b.data() + at + 4, time);
            store_u32(b.data() + at + 12, len);
            if (code) std::memcpy(b.data() + at + 16, "\0\0\0\1", 4);
        };
        add(1, 1000, 5000, 0x88, true);
        for (uint64_t t = 1020; b.size() < 64u * 1000 * 1000; t += 20) add(2, t, 4000, 0x77, false);
        FILE* out = std::fopen(p.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), out);
        std::fclose(out);
        return p;
    }();
    return path;
}

void BM_V2WorstBackwardScan(benchmark::State& state) {
    const std::string& path = v2_worst_case();
    record_file_info info{};
    int code = 0;
    auto r = open_record_reader(path.c_str(), &info, &code);
    for (auto _ : state) benchmark::DoNotOptimize(r->seek(100));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64 * 1000 * 1000);
}
BENCHMARK(BM_V2WorstBackwardScan)->Unit(benchmark::kMillisecond);

void BM_ReaderMemory(benchmark::State& state) {
    const std::string& path = v3_recording();
    size_t held = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        record_file_info info{};
        int code = 0;
        auto r = open_record_reader(path.c_str(), &info, &code);
        r->seek(50);
        held = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(r.get());
    }
    state.counters["bytes_per_reader"] = static_cast<double>(held);
}
BENCHMARK(BM_ReaderMemory)->Iterations(3);

// Files stay for the run and go when it ends.
struct cleanup_t {
    ~cleanup_t() {
        ::unlink(temp_path("qv_bench_v3_").c_str());
        ::unlink(temp_path("qv_bench_v2_").c_str());
    }
} g_cleanup;

}  // namespace
