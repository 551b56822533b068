// The video codec object against plain use of the codec library, decoding
// the same 720p and 1080p packets in the same run: the object adds no copy
// and no allocation per frame, so the ratio should stay near 1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bitmap/yuv.h"
#include "codec/codec_video.h"
#include "tests/codec/support/h264_clip.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int k_frames = 60;

const media_test::h264_clip* clip_of(int height) {
    static media_test::h264_clip hd, full_hd;
    media_test::h264_clip& c = height == 720 ? hd : full_hd;
    if (c.packets.empty()) {
        // One key frame at the start: every pass decodes the whole clip from it.
        if (!media_test::make_h264_clip(height * 16 / 9, height, k_frames, &c, k_frames))
            return nullptr;
    }
    return &c;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Each iteration decodes the clip once through the object and once plainly.
void decode_side_by_side(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const media_test::h264_clip* clip = clip_of(height);
    if (!clip) {
        state.SkipWithError("the codec library has no libx264 encoder");
        return;
    }
    codec_video_r codec;
    codec.x_new_instance();
    codec.init();
    yuv_r picture;
    picture.x_new_instance();
    media_test::plain_decoder plain;
    std::vector<double> wrapped, library;  // seconds per pass
    int failures = 0;
    // The two take turns going first, so that neither always finds the
    // caches as the other left them.
    auto run_object = [&] {
        const auto start = clock_type::now();
        for (const auto& p : clip->packets)
            failures += codec.decode(&picture, p.data(), static_cast<int>(p.size())) != 0;
        wrapped.push_back(seconds_since(start));
    };
    auto run_plain = [&] {
        const auto start = clock_type::now();
        for (const auto& p : clip->packets)
            failures += plain.decode(p.data(), static_cast<int>(p.size())) == nullptr;
        library.push_back(seconds_since(start));
    };
    bool object_first = true;
    for (auto _ : state) {
        if (object_first) {
            run_object();
            run_plain();
        } else {
            run_plain();
            run_object();
        }
        object_first = !object_first;
    }
    // Medians: other work on the machine lands on single passes.
    const double frames = static_cast<double>(clip->packets.size());
    const double object_pass = median(wrapped), plain_pass = median(library);
    state.counters["object_ms_per_frame"] = object_pass * 1000 / frames;
    state.counters["plain_ms_per_frame"] = plain_pass * 1000 / frames;
    state.counters["plain_over_object"] = plain_pass / object_pass;
    state.counters["failed_frames"] = failures;
    picture.release();
    codec.release();
}

BENCHMARK(decode_side_by_side)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
