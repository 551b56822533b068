// The call interface's own share of its hot paths:
// - the live-frame adapters, per frame and in heap allocations per frame, at
//   the load of four cameras' 30 fps video plus one 50 fps sound: first the
//   adapters alone (the function the interface binds into each stream,
//   called as the session calls it), then from the received stream message
//   to the application on the session's strand;
// - the picture decoder call against the codec library decoding the same
//   packets in the same run (plain over interface, aimed at 0.95 or more);
// - the blocking key-frame request of a started stream on the simulated
//   camera over loopback;
// - the online count of a 10,000-node device tree.
// Figures are for reading; nothing here passes or fails on speed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bas/callback.h"
#include "bas/retained.h"
#include "bas/strand.h"
#include "bench_alloc.h"
#include "bench_decode.h"
#include "bench_side_by_side.h"
#include "device_proxy/pu_proxy.h"
#include "device_proxy/real_time_audio_command.h"
#include "device_proxy/real_time_video_command.h"
#include "sdk/holders.h"
#include "sdk/sdk.h"
#include "sdk/sdk_waiter.h"
#include "sdk/stream_handle.h"
#include "sdk_bench_camera.h"
#include "sdk_bench_frames.h"
#include "tests/codec/support/h264_clip.h"
#include "tests/sdk/support/hand_tree.h"

namespace {

using namespace sdk_bench;
using bench_side::clock_type;
using bench_side::seconds_since;
using frames_cb_t = bas::callback<void(PROTO_FRAME_DATA_*, int)>;

// The function the interface bound into a viewer's command when it opened
// the stream: the session calls exactly this for every frame.
template <class C>
struct bound_adapter : C {
    static const frames_cb_t& of(const C& command) { return command.*(&bound_adapter::frame_cb_); }
};

// Four video viewers and one audio listener opened through the interface,
// all ending in one sink; ok is false when any could not be started, or
// there is no login to start them on.
class live_load {
public:
    explicit live_load(const camera_login& cam) {
        if (!cam.ok()) return;
        for (int s = 0; s < k_video_streams; ++s) {
            sdk_stream_handle h = streams_.video(cam.device(), s, &frame_sink::on_frame, &sink);
            if (!h) return;
            video[s] = sdk::stream_hold<real_time_video_command_t>(h, stream_kind_t::video);
        }
        sdk_stream_handle h = streams_.audio(cam.device(), 0, &frame_sink::on_frame, &sink);
        if (!h) return;
        audio = sdk::stream_hold<real_time_audio_command_t>(h, stream_kind_t::audio);
        ok = true;
    }

    frame_sink sink;
    retained<real_time_video_command_t*> video[k_video_streams];
    retained<real_time_audio_command_t*> audio;
    bool ok = false;

private:
    live_streams streams_;
};

// False, with the benchmark skipped and why, when the login or the load
// could not be had.
bool load_ready(benchmark::State& state, const camera_login& cam, const live_load& load) {
    if (!cam.ok())
        state.SkipWithError("no login to the simulated camera");
    else if (!load.ok)
        state.SkipWithError("the streams could not be started");
    return cam.ok() && load.ok;
}

void report_frames(benchmark::State& state, uint64_t frames, double seconds, uint64_t allocations,
                   const frame_sink& sink) {
    const double ns_per_frame = frames ? seconds * 1e9 / static_cast<double>(frames) : 0;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["ns_per_frame"] = ns_per_frame;
    state.counters["allocs_per_frame"] =
        frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
    // Share of one core the load takes on this path.
    state.counters["us_per_load_second"] = ns_per_frame * k_frames_per_second / 1000;
    state.counters["frames_delivered"] = static_cast<double>(sink.frames);
    state.counters["frames_sent"] = static_cast<double>(frames);
    state.counters["failures"] = static_cast<double>(sink.failures);
    if (!bench_alloc::k_counts_allocations) state.SetLabel("allocations not counted in this build");
}

// The adapters alone, on the benchmark thread, one second of the load per
// iteration.
void BM_LiveFrameAdapters(benchmark::State& state) {
    camera_login cam;
    live_load load(cam);
    if (!load_ready(state, cam, load)) return;
    const media_second second;
    const frames_cb_t* adapters[k_streams];
    for (int s = 0; s < k_video_streams; ++s)
        adapters[s] = &bound_adapter<real_time_video_command_t>::of(*load.video[s].get());
    adapters[k_audio_stream] = &bound_adapter<real_time_audio_command_t>::of(*load.audio.get());
    PROTO_FRAME_DATA_ records[k_streams];
    std::copy(std::begin(second.records), std::end(second.records), records);

    uint64_t frames = 0;
    bench_alloc::totals allocations;
    const auto start = clock_type::now();
    {
        const bench_alloc::window counting(allocations, bench_alloc::reach::this_thread);
        for (auto _ : state) {
            for (int s : second.order) adapters[s]->call(&records[s], 0);
            frames += second.order.size();
        }
    }
    report_frames(state, frames, seconds_since(start), allocations.allocations, load.sink);
}
// Fixed, so that the camera and the login are set up once.
BENCHMARK(BM_LiveFrameAdapters)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// From the received message to the application: the masters' delivery run
// on the session's strand, as the connection runs it, one second of the
// load per iteration, timed and counted on the strand.
void BM_LiveFramesFromMessages(benchmark::State& state) {
    camera_login cam;
    live_load load(cam);
    if (!load_ready(state, cam, load)) return;
    const retained<pu_proxy_t*> session = cam.device()->hold<pu_proxy_t*>();
    if (!held(session)) {
        state.SkipWithError("the device handle holds no session");
        return;
    }
    const strand_r strand = session.get()->get_strand();
    const media_second second;

    uint64_t frames = 0;
    bench_alloc::totals allocations;
    double seconds = 0;
    bool unlinked = false;
    for (auto _ : state) {
        sdk::waiter_t<void(double)> done;
        bas::callback<void()> pass([&, answer = done.callback()] {
            // Masters are the strand's to read.
            real_time_video_command_t* video[k_video_streams];
            for (int s = 0; s < k_video_streams; ++s) video[s] = load.video[s].get()->i_master();
            real_time_audio_command_t* audio = load.audio.get()->i_master();
            unlinked = unlinked || !audio || std::count(video, video + k_video_streams, nullptr);
            if (unlinked) return answer.call(0.0);
            bench_alloc::window counting(allocations, bench_alloc::reach::this_thread);
            const auto start = clock_type::now();
            for (int s : second.order) {
                if (s == k_audio_stream)
                    audio->f_transfer_data(second.headers[s], second.bodies[s]);
                else
                    video[s]->f_transfer_data(second.headers[s], second.bodies[s]);
            }
            const double took = seconds_since(start);
            counting.close();
            answer.call(took);
        });
        pass.set_strand(strand);
        pass.post(strand_r());
        done.wait();
        if (unlinked) {
            state.SkipWithError("a viewer is not linked to its stream");
            return;
        }
        state.SetIterationTime(done.v1());
        seconds += done.v1();
        frames += second.order.size();
    }
    report_frames(state, frames, seconds, allocations.allocations, load.sink);
}
BENCHMARK(BM_LiveFramesFromMessages)
    ->Iterations(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- picture decoder ----

constexpr int k_clip_frames = 60;
constexpr int k_clip_gop = 30;  // a key frame every second at 30 fps

// The clip decoded through the interface (a new picture per frame, released
// at once) against plainly, pass against pass.
void BM_DecoderCallAgainstLibrary(benchmark::State& state) {
    const media_test::h264_clip* clip =
        bench_decode::clip(state, static_cast<int>(state.range(0)), k_clip_frames, k_clip_gop);
    if (!clip) return;
    if (sdk_init() != SDK_OK) {
        state.SkipWithError("sdk_init failed");
        return;
    }
    sdk_decoder_handle decoder = nullptr;
    if (sdk_video_decoder_open(1, &decoder) != SDK_OK) {
        state.SkipWithError("no decoder");
        return;
    }
    bench_decode::against_plain(state, *clip, "sdk", [&](const media_test::bytes& p) {
        sdk_yuv_handle picture = nullptr;
        if (sdk_video_decoder_decode(decoder, p.data(), static_cast<int>(p.size()), &picture) !=
            SDK_OK)
            return false;
        sdk_yuv_release(picture);
        return true;
    });
    sdk_video_decoder_close(decoder);
}
BENCHMARK(BM_DecoderCallAgainstLibrary)
    ->Arg(720)
    ->Arg(1080)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// ---- key-frame request ----

// The whole blocking call on a started stream, over loopback: the hand-over
// to the session's strand, which sends the request to the camera and answers
// the caller without waiting for the camera's reply.
void BM_RequestIframe(benchmark::State& state) {
    camera_login cam;
    if (!cam.ok()) {
        state.SkipWithError("no login to the simulated camera");
        return;
    }
    frame_sink sink;
    live_streams streams;
    sdk_stream_handle video = streams.video(cam.device(), 0, &frame_sink::on_frame, &sink);
    if (!video) {
        state.SkipWithError("the stream could not be started");
        return;
    }
    int failures = 0;
    for (auto _ : state) failures += sdk_video_request_iframe(video) != SDK_OK;
    state.counters["failures"] = failures;
    // That every request reached the camera, as the call does not wait for it.
    const int asked = static_cast<int>(state.iterations());
    cam.peer().wait_received(k_cmd_video_key_frame, asked);
    state.counters["camera_received"] =
        static_cast<double>(cam.peer().received(k_cmd_video_key_frame).size());
}
BENCHMARK(BM_RequestIframe)->Iterations(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---- online count ----

// Ten top groups of nine subgroups each; the rest are devices spread over
// the subgroups: one in 29 has four channels (two online), the others one
// channel; every other device is online. Returns the devices and channels
// counted and how many of them are online.
struct tree_totals {
    int counted = 0;
    int online = 0;
};

tree_totals build_tree(sdk_test::hand_tree& tree, int nodes) {
    constexpr int k_top_groups = 10, k_subgroups = 9, k_multi_every = 29, k_channels = 4;
    tree_totals t;
    int id = 1;
    std::vector<void*> leaves;
    for (int g = 0; g < k_top_groups; ++g) {
        const std::string name = "Site " + std::to_string(g);
        void* top = tree.group(id++, tree.root(), name.c_str());
        for (int s = 0; s < k_subgroups; ++s) {
            const std::string sub = name + " floor " + std::to_string(s);
            leaves.push_back(tree.group(id++, top, sub.c_str()));
        }
    }
    int made = id - 1;
    for (int d = 0; made < nodes; ++d) {
        const std::string sn = "QV" + std::to_string(100000000 + d);
        const std::string name = "Camera " + std::to_string(d);
        sdk_test::device_fields f;
        f.sn = sn.c_str();
        f.name = name.c_str();
        f.guid = sn.c_str();
        const bool online = d % 2 == 0;
        void* parent = leaves[static_cast<std::size_t>(d) % leaves.size()];
        if (d % k_multi_every == 0 && made + 1 + k_channels <= nodes) {
            tree.device(id++, parent, f, online, k_channels, {0, 1});
            made += 1 + k_channels;
            t.counted += k_channels;
            t.online += 2;
        } else {
            tree.device(id++, parent, f, online);
            made += 1;
            t.counted += 1;
            t.online += online;
        }
    }
    return t;
}

void BM_NodeOnlineStats(benchmark::State& state) {
    if (sdk_init() != SDK_OK) {
        state.SkipWithError("sdk_init failed");
        return;
    }
    const int nodes = static_cast<int>(state.range(0));
    sdk_test::hand_tree tree;
    const tree_totals expected = build_tree(tree, nodes);
    const sdk_node_handle root = tree.node(tree.root());
    int online = 0, total = 0, failures = 0;
    bench_alloc::totals allocations;
    {
        const bench_alloc::window counting(allocations, bench_alloc::reach::this_thread);
        for (auto _ : state) {
            failures += sdk_node_get_online_stats(root, &online, &total) != SDK_OK;
            benchmark::DoNotOptimize(online);
            benchmark::DoNotOptimize(total);
        }
    }
    state.counters["nodes"] = nodes;
    state.counters["online"] = online;
    state.counters["total"] = total;
    state.counters["wrong_counts"] = online != expected.online || total != expected.counted;
    state.counters["failures"] = failures;
    state.counters["allocs_per_call"] =
        static_cast<double>(allocations.allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NodeOnlineStats)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
