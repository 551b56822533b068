// YUV to RGB of a 1080p picture, formats 1 (32-bit) and 4 (RGB 5:6:5), against
// the converters a user would reach for, pass against pass on this thread's
// CPU clock, every side writing a buffer of its own:
// - swscale as a user sets it up: sws_getContext with the ffmpeg tool's
//   default flags, asked for the same colours (full-range BT.601) and
//   otherwise left alone (RGB 5:6:5 keeps its default dithering, its fast
//   path);
// - libyuv's full-range BT.601 converters (J420ToARGB, J420ToRGB565) beside
//   it;
// - the public call sdk_yuv_to_bitmap (a new bitmap each call, its pixels
//   read, the bitmap released) against swscale converting into its buffer.
// object_over_swscale is the object's time over swscale's, 1.5 meaning half
// as slow again.

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <random>
#include <vector>

#include "bench_side_by_side.h"
#include "bitmap/yuv.h"
#include "sdk/media_handles.h"
#include "sdk/sdk.h"

namespace {

constexpr int k_width = 1920;
constexpr int k_height = 1080;

// Random planes, so no converter meets a flat picture it could shortcut.
struct source_planes {
    std::vector<uint8_t> y, u, v;
    source_planes()
        : y(static_cast<size_t>(k_width) * k_height),
          u(static_cast<size_t>(k_width) * k_height / 4),
          v(static_cast<size_t>(k_width) * k_height / 4) {
        std::mt19937 rng(1);
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane) b = static_cast<uint8_t>(rng());
    }
};

// The picture object over the planes, released at the end.
struct picture_ref {
    yuv_r picture;
    explicit picture_ref(source_planes& s) {
        picture.x_new_instance();
        picture.refer_data(k_width, k_height, k_width, k_width / 2, k_width / 2, s.y.data(),
                           s.u.data(), s.v.data());
    }
    ~picture_ref() {
        if (picture) picture.release();
    }
    picture_ref(const picture_ref&) = delete;
    picture_ref& operator=(const picture_ref&) = delete;
};

// swscale with the flags the ffmpeg tool uses by default and the object's
// matrix, so both make the same colours; nothing else is changed.
struct swscale_side {
    SwsContext* sws = nullptr;
    std::vector<uint8_t> out;
    int stride = 0;

    explicit swscale_side(bool rgb565) {
        const AVPixelFormat format = rgb565 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_BGR0;
        stride = k_width * (rgb565 ? 2 : 4);
        out.resize(static_cast<size_t>(stride) * k_height);
        sws = sws_getContext(k_width, k_height, AV_PIX_FMT_YUV420P, k_width, k_height, format,
                             SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws) return;
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        constexpr int k_full_range = 1;
        constexpr int k_unity = 1 << 16;
        sws_setColorspaceDetails(sws, bt601, k_full_range, bt601, k_full_range, 0, k_unity,
                                 k_unity);
    }
    ~swscale_side() { sws_freeContext(sws); }
    swscale_side(const swscale_side&) = delete;
    swscale_side& operator=(const swscale_side&) = delete;

    void convert(const source_planes& s) {
        const uint8_t* src[3] = {s.y.data(), s.u.data(), s.v.data()};
        const int src_stride[3] = {k_width, k_width / 2, k_width / 2};
        uint8_t* dst[1] = {out.data()};
        const int dst_stride[1] = {stride};
        sws_scale(sws, src, src_stride, 0, k_height, dst, dst_stride);
    }
};

struct libyuv_side {
    std::vector<uint8_t> out;
    bool rgb565;
    int stride;

    explicit libyuv_side(bool rgb565_) : rgb565(rgb565_), stride(k_width * (rgb565_ ? 2 : 4)) {
        out.resize(static_cast<size_t>(stride) * k_height);
    }
    void convert(const source_planes& s) {
        if (rgb565)
            libyuv::J420ToRGB565(s.y.data(), k_width, s.u.data(), k_width / 2, s.v.data(),
                                 k_width / 2, out.data(), stride, k_width, k_height);
        else
            libyuv::J420ToARGB(s.y.data(), k_width, s.u.data(), k_width / 2, s.v.data(),
                               k_width / 2, out.data(), stride, k_width, k_height);
    }
};

struct object_side {
    std::vector<uint8_t> out;
    EBitmapFormat format;
    int stride;

    explicit object_side(bool rgb565)
        : format(rgb565 ? k_bitmap_rgb565 : k_bitmap_bgr0_1), stride(k_width * (rgb565 ? 2 : 4)) {
        out.resize(static_cast<size_t>(stride) * k_height);
    }
    void convert(const yuv_r& picture) { picture.yuv2rgb(out.data(), stride, format, false); }
};

void report(benchmark::State& state, const bench_side::pairs_result& r, const char* reference) {
    state.counters[std::string(reference) + "_ms_per_frame"] = r.first * 1000;
    state.counters["object_ms_per_frame"] = r.second * 1000;
    bench_side::report_ratio(state, std::string("object_over_") + reference, r.ratio, r.ratio_low,
                             r.ratio_high, r.pairs);
}

void yuv_to_rgb_side_by_side(benchmark::State& state) {
    const bool rgb565 = state.range(0) == 4;
    source_planes planes;
    picture_ref picture(planes);
    swscale_side sws(rgb565);
    object_side object(rgb565);
    if (!sws.sws) {
        state.SkipWithError("swscale refused the conversion");
        return;
    }
    const bench_side::pairs_result r = bench_side::side_by_side(
        state, [&] { sws.convert(planes); }, [&] { object.convert(picture.picture); });
    report(state, r, "swscale");
}

void yuv_to_rgb_beside_libyuv(benchmark::State& state) {
    const bool rgb565 = state.range(0) == 4;
    source_planes planes;
    picture_ref picture(planes);
    libyuv_side yuv(rgb565);
    object_side object(rgb565);
    const bench_side::pairs_result r = bench_side::side_by_side(
        state, [&] { yuv.convert(planes); }, [&] { object.convert(picture.picture); });
    report(state, r, "libyuv");
}

// The public call as the application's snapshots use it: convert into a new
// bitmap, read its pixels, release it.
void public_call_side_by_side(benchmark::State& state) {
    const bool rgb565 = state.range(0) == 4;
    if (sdk_init() != 0) {
        state.SkipWithError("sdk_init failed");
        return;
    }
    source_planes planes;
    yuv_r picture;
    picture.x_new_instance();
    picture.refer_data(k_width, k_height, k_width, k_width / 2, k_width / 2, planes.y.data(),
                       planes.u.data(), planes.v.data());
    sdk_yuv_handle handle = yuv_handle_new(picture);  // takes the reference
    swscale_side sws(rgb565);
    if (!sws.sws || !handle) {
        state.SkipWithError("no swscale context or picture handle");
        if (handle) sdk_yuv_release(handle);
        return;
    }
    const EBitmapFormat format = rgb565 ? k_bitmap_rgb565 : k_bitmap_bgr0_1;
    bool failed = false;
    const bench_side::pairs_result r = bench_side::side_by_side(
        state, [&] { sws.convert(planes); },
        [&] {
            sdk_bitmap_handle bitmap = nullptr;
            if (sdk_yuv_to_bitmap(handle, format, &bitmap) != 0) {
                failed = true;
                return;
            }
            unsigned size = 0;
            void* data = nullptr;
            sdk_bitmap_get_data(bitmap, &size, &data);
            benchmark::DoNotOptimize(data);
            sdk_bitmap_release(bitmap);
        });
    sdk_yuv_release(handle);
    if (failed) {
        state.SkipWithError("sdk_yuv_to_bitmap failed");
        return;
    }
    state.counters["swscale_ms_per_frame"] = r.first * 1000;
    state.counters["call_ms_per_frame"] = r.second * 1000;
    bench_side::report_ratio(state, "call_over_swscale", r.ratio, r.ratio_low, r.ratio_high,
                             r.pairs);
}

BENCHMARK(yuv_to_rgb_side_by_side)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(yuv_to_rgb_beside_libyuv)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(public_call_side_by_side)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
