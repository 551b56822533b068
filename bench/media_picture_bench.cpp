// YUV to RGB of a 1080p picture, formats 1 (32-bit) and 4 (RGB 5:6:5), against
// libswscale converting the same frame in the same run. The object keeps its
// own coefficients, so swscale is only the yardstick.

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <random>
#include <vector>

#include "bitmap/yuv.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int k_width = 1920;
constexpr int k_height = 1080;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

void yuv_to_rgb_side_by_side(benchmark::State& state) {
    const bool rgb565 = state.range(0) == 4;
    const EBitmapFormat format = rgb565 ? k_bitmap_rgb565 : k_bitmap_bgr0_1;
    const int bpp = rgb565 ? 2 : 4;
    std::vector<uint8_t> y(k_width * k_height), u(k_width * k_height / 4),
        v(k_width * k_height / 4);
    std::mt19937 rng(1);
    for (auto* plane : {&y, &u, &v})
        for (auto& b : *plane) b = static_cast<uint8_t>(rng());
    yuv_r picture;
    picture.x_new_instance();
    picture.refer_data(k_width, k_height, k_width, k_width / 2, k_width / 2, y.data(), u.data(),
                       v.data());
    std::vector<uint8_t> out(static_cast<size_t>(k_width) * k_height * bpp);

    SwsContext* sws = sws_getContext(k_width, k_height, AV_PIX_FMT_YUV420P, k_width, k_height,
                                     rgb565 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_BGR0, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    const uint8_t* src[3] = {y.data(), u.data(), v.data()};
    const int src_stride[3] = {k_width, k_width / 2, k_width / 2};
    uint8_t* dst[1] = {out.data()};
    const int dst_stride[1] = {k_width * bpp};

    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto start = clock_type::now();
        picture.yuv2rgb(out.data(), k_width * bpp, format, false);
        benchmark::ClobberMemory();
        ours += seconds_since(start);
        start = clock_type::now();
        sws_scale(sws, src, src_stride, 0, k_height, dst, dst_stride);
        benchmark::ClobberMemory();
        theirs += seconds_since(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["object_ms_per_frame"] = ours * 1000 / n;
    state.counters["swscale_ms_per_frame"] = theirs * 1000 / n;
    state.counters["swscale_over_object"] = theirs / ours;
    sws_freeContext(sws);
    picture.release();
}

BENCHMARK(yuv_to_rgb_side_by_side)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
