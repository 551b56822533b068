#pragma once
// What the decoder benchmarks share: the 16:9 clips they decode, made once a
// process, and one clip decoded two ways side by side, the decoder under
// test and plain use of the codec library, with the figures of both.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <tuple>

#include "bench_side_by_side.h"
#include "tests/codec/support/h264_clip.h"

namespace bench_decode {

// frames 16:9 frames of height lines with a key frame every gop frames,
// made at the first ask and kept; null, with the benchmark skipped, when
// the codec library has no libx264 encoder.
inline const media_test::h264_clip* clip(benchmark::State& state, int height, int frames, int gop) {
    static std::map<std::tuple<int, int, int>, media_test::h264_clip> clips;
    media_test::h264_clip& c = clips[{height, frames, gop}];
    if (c.packets.empty() &&
        !media_test::make_h264_clip(height * 16 / 9, height, frames, &c, gop)) {
        state.SkipWithError("the codec library has no libx264 encoder");
        return nullptr;
    }
    return &c;
}

// Decodes the clip with decode (true for a frame it decoded) and plainly,
// pass against pass on this thread's CPU clock (both decoders run on it);
// the figures name the decoder under test name: its and the plain
// milliseconds per frame, plain over it per pair (1 is a decoder that costs
// nothing of its own) with its spread, and the frames either failed.
template <class Decode>
void against_plain(benchmark::State& state, const media_test::h264_clip& clip, const char* name,
                   Decode decode) {
    media_test::plain_decoder plain;
    int failures = 0;
    const bench_side::pairs_result passes = bench_side::side_by_side(
        state,
        [&] {
            for (const media_test::bytes& p : clip.packets) failures += !decode(p);
        },
        [&] {
            for (const media_test::bytes& p : clip.packets)
                failures += plain.decode(p.data(), static_cast<int>(p.size())) == nullptr;
        });
    const double frames = static_cast<double>(clip.packets.size());
    state.counters[std::string(name) + "_ms_per_frame"] = passes.first * 1000 / frames;
    state.counters["plain_ms_per_frame"] = passes.second * 1000 / frames;
    bench_side::report_ratio(state, std::string("plain_over_") + name, passes.ratio,
                             passes.ratio_low, passes.ratio_high, passes.pairs);
    state.counters["failed_frames"] = failures;
}

}  // namespace bench_decode
