// YUV to RGB of a 1080p picture, formats 1 (32-bit) and 4 (RGB 5:6:5), against
// libswscale converting the same frame with the same matrix (full-range
// BT.601) and no dithering, pass against pass on this thread's CPU clock.
// The object keeps its own coefficients, so swscale is only the yardstick:
// object_over_swscale is the object's time over swscale's, 1.5 meaning half
// as slow again.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <random>
#include <vector>

#include "bench_side_by_side.h"
#include "bitmap/yuv.h"

namespace {

constexpr int k_width = 1920;
constexpr int k_height = 1080;

// swscale set up as the object converts: nearest chroma, full-range BT.601
// in, full-range RGB out, one thread, and for RGB 5:6:5 no dithering (the
// object rounds each channel down; 8-bit channels are never dithered, and
// asking for no dithering there would only take swscale off its fast path).
SwsContext* same_matrix_context(AVPixelFormat out_format) {
    SwsContext* sws = sws_alloc_context();
    if (!sws) return nullptr;
    av_opt_set_int(sws, "srcw", k_width, 0);
    av_opt_set_int(sws, "srch", k_height, 0);
    av_opt_set_int(sws, "src_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(sws, "dstw", k_width, 0);
    av_opt_set_int(sws, "dsth", k_height, 0);
    av_opt_set_int(sws, "dst_format", out_format, 0);
    av_opt_set_int(sws, "sws_flags", SWS_POINT, 0);
    if (out_format == AV_PIX_FMT_RGB565LE) av_opt_set(sws, "sws_dither", "none", 0);
    av_opt_set_int(sws, "threads", 1, 0);
    if (sws_init_context(sws, nullptr, nullptr) < 0) {
        sws_freeContext(sws);
        return nullptr;
    }
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    constexpr int k_full_range = 1;
    constexpr int k_unity = 1 << 16;
    sws_setColorspaceDetails(sws, bt601, k_full_range, bt601, k_full_range, 0, k_unity, k_unity);
    return sws;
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

    SwsContext* sws = same_matrix_context(rgb565 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_BGR0);
    if (!sws) {
        state.SkipWithError("swscale refused the conversion");
        picture.release();
        return;
    }
    const uint8_t* src[3] = {y.data(), u.data(), v.data()};
    const int src_stride[3] = {k_width, k_width / 2, k_width / 2};
    uint8_t* dst[1] = {out.data()};
    const int dst_stride[1] = {k_width * bpp};

    const bench_side::pairs_result r = bench_side::side_by_side(
        state, [&] { sws_scale(sws, src, src_stride, 0, k_height, dst, dst_stride); },
        [&] { picture.yuv2rgb(out.data(), k_width * bpp, format, false); });
    state.counters["swscale_ms_per_frame"] = r.first * 1000;
    state.counters["object_ms_per_frame"] = r.second * 1000;
    bench_side::report_ratio(state, "object_over_swscale", r.ratio, r.ratio_low, r.ratio_high,
                             r.pairs);
    sws_freeContext(sws);
    picture.release();
}

BENCHMARK(yuv_to_rgb_side_by_side)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
