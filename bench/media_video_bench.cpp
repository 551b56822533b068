// The video codec object against plain use of the codec library, decoding
// the same 720p and 1080p packets in the same run: the object adds no copy
// and no allocation per frame, so the ratio should stay near 1.

#include <benchmark/benchmark.h>

#include "bench_decode.h"
#include "bitmap/yuv.h"
#include "codec/codec_video.h"
#include "tests/codec/support/h264_clip.h"

namespace {

constexpr int k_frames = 60;

// The clip decoded through the object against plainly, pass against pass.
void decode_side_by_side(benchmark::State& state) {
    // One key frame at the start: every pass decodes the whole clip from it.
    const media_test::h264_clip* clip =
        bench_decode::clip(state, static_cast<int>(state.range(0)), k_frames, k_frames);
    if (!clip) return;
    codec_video_r codec;
    codec.x_new_instance();
    codec.init();
    yuv_r picture;
    picture.x_new_instance();
    bench_decode::against_plain(state, *clip, "object", [&](const media_test::bytes& p) {
        return codec.decode(&picture, p.data(), static_cast<int>(p.size())) == 0;
    });
    picture.release();
    codec.release();
}

BENCHMARK(decode_side_by_side)
    ->Arg(720)
    ->Arg(1080)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
