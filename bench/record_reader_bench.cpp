// The record readers: forward reading speed of a version-3 recording,
// version-3 seek latency, the worst backward scan of versions 1 and 2 (a
// stretch without any start code, walked a byte at a time), and the memory
// one open reader holds.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bas/mem.h"
#include "record/support/record_files.h"
#include "utility/local_record.h"
#include "utility/record_format.h"
#include "utility/record_reader.h"

namespace {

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

// Bytes of audio behind the single video frame of a worst-case file.
constexpr size_t k_worst_stretch_bytes = 64u * 1000 * 1000;

struct worst_case_file {
    std::string path;
    size_t stretch_bytes = 0;  // from the end of the video frame to the end
    bool sound = false;        // the stretch holds no start code
};

bool has_start_code(const unsigned char* from, const unsigned char* to) {
    static constexpr unsigned char k_code[] = {0, 0, 0, 1};
    return std::search(from, to, std::begin(k_code), std::end(k_code)) != to;
}

// A version-1 or version-2 file of one video frame followed by 64 MB of
// audio: seeking to its end walks back over every byte to find the frame.
// The audio times step so that no record head forms a start code either.
worst_case_file make_worst_case(int version) {
    worst_case_file out;
    out.path = temp_path(version == 1 ? "qv_bench_v1_" : "qv_bench_v2_");
    record_test::legacy_file f(version);
    record_test::bytes_t key{0, 0, 0, 1, 0x65};
    record_test::append_filler(key, 5000, 0);
    f.add(1, 1000, key);
    const size_t video_end = f.size();
    constexpr uint64_t k_audio_step_ms = 40;
    const record_test::bytes_t audio(4000, 0x77);
    uint64_t t = 1020;
    for (; f.size() - video_end < k_worst_stretch_bytes; t += k_audio_step_ms) f.add(2, t, audio);
    f.set_seconds(static_cast<uint32_t>(t / 1000));
    f.save(out.path);
    const record_test::bytes_t& b = f.bytes();
    out.stretch_bytes = b.size() - video_end;
    out.sound = !has_start_code(b.data() + video_end, b.data() + b.size());
    return out;
}

const worst_case_file& worst_case(int version) {
    static const worst_case_file v1 = make_worst_case(1);
    static const worst_case_file v2 = make_worst_case(2);
    return version == 1 ? v1 : v2;
}

void worst_backward_scan(benchmark::State& state, int version) {
    const worst_case_file& file = worst_case(version);
    if (!file.sound) {
        state.SkipWithError("the audio stretch holds a start code");
        return;
    }
    record_file_info info{};
    int code = 0;
    auto r = open_record_reader(file.path.c_str(), &info, &code);
    if (!r) {
        state.SkipWithError("the file does not open");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(r->seek(100));
    // The scan must end on the one video frame.
    playback_frame_info_ f;
    if (!r->read_next(&f, false) || f.kind != 1) state.SkipWithError("the scan missed the frame");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.stretch_bytes));
}

void BM_V1WorstBackwardScan(benchmark::State& state) {
    worst_backward_scan(state, 1);
}
BENCHMARK(BM_V1WorstBackwardScan)->Unit(benchmark::kMillisecond);

void BM_V2WorstBackwardScan(benchmark::State& state) {
    worst_backward_scan(state, 2);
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
        ::unlink(temp_path("qv_bench_v1_").c_str());
        ::unlink(temp_path("qv_bench_v2_").c_str());
    }
} g_cleanup;

}  // namespace
