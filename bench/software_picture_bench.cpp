// The live view where no OpenGL context can be made, per decoded 1920x1080
// picture, on the display thread that hands pictures to the view:
// - its work (the view converts the planes into its own buffer and asks the
//   UI thread for a repaint) against the SDK's conversion alone (the
//   converter at the bitmap's 32-bit format into a buffer made once), side
//   by side in one run;
// - the road it replaced (the SDK's bitmap, then a second pass over every
//   pixel into a fresh image) against the same conversion, for reference;
// - heap allocations per picture once warm: there should be none.
// The application's allocator setting is in force (large blocks mapped on
// their own), as in the application. Figures are for reading; nothing here
// passes or fails on speed.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/live/player/PaintingView.h"
#include "app/platform/heap_release.h"
#include "app/platform/rgb_picture_view.h"
#include "bench_alloc.h"
#include "bench_side_by_side.h"
#include "bitmap/yuv_convert.h"
#include "codec/support/h264_clip.h"
#include "sdk/sdk.h"

namespace {

constexpr int k_width = 1920;
constexpr int k_height = 1080;
// Pictures per timed pass: a pass of some tens of milliseconds, many
// scheduler slices, so one slice given to other work weighs little.
constexpr int k_pass_pictures = 10;
// Pictures counted for the allocations, after the warm-up.
constexpr int k_counted_pictures = 100;

// Qt's offscreen platform without GLX: the view draws without OpenGL, as
// where no context can be made. Made once for the process and left to it.
QApplication& application() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
        static int argc = 1;
        static char name[] = "bench_software_picture_bench";
        static char* argv[] = {name, nullptr};
        qv::plat::keep_large_blocks_out_of_the_heap();
        return new QApplication(argc, argv);
    }();
    return *app;
}

// One decoded picture of the camera size, held for the whole run.
class decoded_picture {
public:
    bool open() {
        media_test::h264_clip clip;
        if (sdk_init() != SDK_OK || !media_test::make_h264_clip(k_width, k_height, 1, &clip, 1) ||
            clip.packets.empty() || sdk_video_decoder_open(1, &decoder_) != SDK_OK)
            return false;
        const media_test::bytes& frame = clip.packets.front();
        return sdk_video_decoder_decode(decoder_, frame.data(), static_cast<int>(frame.size()),
                                        &picture_) == SDK_OK &&
               sdk_yuv_get_planes(picture_, &planes_) == SDK_OK;
    }
    ~decoded_picture() {
        if (picture_) sdk_yuv_release(picture_);
        if (decoder_) sdk_video_decoder_close(decoder_);
    }
    sdk_yuv_handle handle() const { return picture_; }
    const YUV_PICTURE& planes() const { return planes_; }
    yuv_picture_record_t record() const {
        return {static_cast<int32_t>(planes_.width),
                static_cast<int32_t>(planes_.height),
                static_cast<int32_t>(planes_.y_stride),
                static_cast<int32_t>(planes_.u_stride),
                static_cast<int32_t>(planes_.v_stride),
                reinterpret_cast<uint8_t*>(planes_.y),
                reinterpret_cast<uint8_t*>(planes_.u),
                reinterpret_cast<uint8_t*>(planes_.v),
                nullptr};
    }

private:
    sdk_decoder_handle decoder_ = nullptr;
    sdk_yuv_handle picture_ = nullptr;
    YUV_PICTURE planes_{};
};

// What the view without OpenGL did with each picture before: the SDK's
// 32-bit bitmap (a new block), then every pixel moved into a new opaque
// image, which replaced the last one.
QImage bitmap_then_image(sdk_yuv_handle picture) {
    sdk_bitmap_handle bitmap = nullptr;
    if (sdk_yuv_to_bitmap(picture, k_bitmap_bgr0_1, &bitmap) != SDK_OK) return {};
    QImage image;
    void* header = nullptr;
    void* data = nullptr;
    unsigned size = 0;
    if (sdk_bitmap_get_info_header(bitmap, &header) == SDK_OK &&
        sdk_bitmap_get_data(bitmap, &size, &data) == SDK_OK) {
        QV_BITMAPINFOHEADER_EX h;
        std::memcpy(&h, header, sizeof h);
        const int width = h.biWidth;
        const int rows = std::abs(h.biHeight);
        image = QImage(width, rows, QImage::Format_RGB32);
        const auto* from = static_cast<const uint8_t*>(data);
        for (int y = 0; y < rows; ++y) {
            auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x, from += 4) to[x] = qRgb(from[2], from[1], from[0]);
        }
    }
    sdk_bitmap_release(bitmap);
    return image;
}

void software_picture_1080p(benchmark::State& state) {
    application();
    decoded_picture picture;
    if (!picture.open()) {
        state.SkipWithError("no SDK decoder or no H.264 encoder");
        return;
    }
    qv::player::PaintingView view;
    view.resize(960, 540);
    if (!view.findChild<qv::plat::RgbPictureView*>()) {
        state.SkipWithError("the view draws with OpenGL here");
        return;
    }
    const YUV_PICTURE& planes = picture.planes();
    const yuv_picture_record_t record = picture.record();
    // The conversion alone writes into a buffer made, and touched, once.
    std::vector<uint32_t> alone_buffer(static_cast<size_t>(k_width) * k_height, 0);
    auto alone = [&] {
        for (int i = 0; i < k_pass_pictures; ++i)
            yuv_convert(record, reinterpret_cast<unsigned char*>(alone_buffer.data()), k_width * 4,
                        CYUVTable::rgb32());
    };
    auto shown = [&] {
        for (int i = 0; i < k_pass_pictures; ++i) view.DisplayYUVdata(&planes);
    };
    QImage last;
    auto old_road = [&] {
        for (int i = 0; i < k_pass_pictures; ++i) last = bitmap_then_image(picture.handle());
    };

    bench_side::pairs_result now, before;
    for (auto _ : state) {
        now = bench_side::run_pairs(alone, shown);
        // The old road takes some hundred times as long: its ratio comes
        // from the fewest pairs, not from seconds of each side.
        before = bench_side::run_pairs(alone, old_road, bench_side::clock_kind::thread_cpu, 0.0);
        state.SetIterationTime(now.total_seconds + before.total_seconds);
    }
    bench_side::report_ratio(state, "view_over_conversion", now.ratio, now.ratio_low,
                             now.ratio_high, now.pairs);
    state.counters["old_over_conversion"] = before.ratio;
    state.counters["old_over_conversion_p10"] = before.ratio_low;
    state.counters["old_over_conversion_p90"] = before.ratio_high;
    state.counters["conversion_ms"] = now.first * 1000 / k_pass_pictures;
    state.counters["view_ms"] = now.second * 1000 / k_pass_pictures;
    state.counters["old_ms"] = before.second * 1000 / k_pass_pictures;

    // Warm: every buffer of the view has been made by now. Counted on this
    // thread, the display thread's part.
    if (!bench_alloc::k_counts_allocations) return;
    bench_alloc::totals view_allocs, old_allocs;
    {
        bench_alloc::window counting(view_allocs, bench_alloc::reach::this_thread);
        for (int i = 0; i < k_counted_pictures; ++i) view.DisplayYUVdata(&planes);
    }
    {
        bench_alloc::window counting(old_allocs, bench_alloc::reach::this_thread);
        for (int i = 0; i < k_counted_pictures; ++i) last = bitmap_then_image(picture.handle());
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(view_allocs.allocations) / k_counted_pictures;
    state.counters["alloc_bytes_per_frame"] =
        static_cast<double>(view_allocs.bytes) / k_counted_pictures;
    state.counters["old_allocs_per_frame"] =
        static_cast<double>(old_allocs.allocations) / k_counted_pictures;
    state.counters["old_alloc_bytes_per_frame"] =
        static_cast<double>(old_allocs.bytes) / k_counted_pictures;
}
BENCHMARK(software_picture_1080p)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
