// From a device login to the first decoded picture, through the call
// interface against the simulated camera on loopback, as the live player
// does it: log in, open and start the live video, take the first frame the
// camera sends (a key frame, sent at once on the open), open a decoder and
// decode it. Argument 0 logs in on the LAN (sdk_device_login_lan); 1 logs
// in to the platform's node through the simulated relay
// (sdk_device_login_node, relay path only). The camera sends a 720p scene
// whose key frame is about the size a real camera's is (bench_camera_clip.h;
// key_frame_KB says what it came to). Each round is a new login on a
// new connection; the figures are the medians of k_rounds rounds in wall
// time (what a user waits for), the whole and each step apart, so that a
// slow step shows:
//   login_ms        the login call
//   open_ms         open and start of the live video
//   first_frame_ms  from the start's return to the first frame in the frame
//                   function (0 when it came before the start returned)
//   decode_ms       decoder open and the first frame's decode
//   total_ms        login to decoded picture

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bench_camera_clip.h"
#include "bench_side_by_side.h"
#include "e2e/road_bench.h"
#include "net/support/device_peer.h"
#include "sdk/sdk.h"
#include "sdk/support/server_login.h"
#include "server/websvc_support/platform.h"
#include "support/peer_process.h"

namespace {

constexpr int k_rounds = 20;
// The camera's picture: 720p, a key frame first.
constexpr int k_width = 1280;
constexpr int k_height = 720;
constexpr int k_clip_frames = 5;
// A 720p camera's key frame: about 77 KB.
constexpr size_t k_key_frame_bytes = 77 * 1024;
// Frames the camera sends after each open: the first is the key frame; the
// others only keep the stream alive while the first is decoded.
constexpr int k_frames_per_open = 5;
// A frame that has not come by then means the run is broken.
constexpr std::chrono::seconds k_frame_limit{30};

const char* const k_user = "admin";
const char* const k_password = "12345";
const char* const k_token = "key1";  // the platform fixture's login key

using clock_type = std::chrono::steady_clock;

double ms_between(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The first frame of a stream and when it came.
class first_frame {
public:
    static void on_frame(void* user, _FRAME_DATA* frame, unsigned error) {
        auto* self = static_cast<first_frame*>(user);
        std::lock_guard<std::mutex> g(self->m_);
        if (self->done_) return;
        if (frame && frame->data && frame->length > sizeof(_FRAME_INFO)) {
            self->bytes_.assign(static_cast<const char*>(frame->data) + sizeof(_FRAME_INFO),
                                frame->length - sizeof(_FRAME_INFO));
        } else {
            self->failed_ = error ? error : ~0u;
        }
        self->at_ = clock_type::now();
        self->done_ = true;
        self->cv_.notify_all();
    }

    // The media bytes of the first frame, empty on a failure or time-out.
    std::string wait(clock_type::time_point& at) {
        std::unique_lock<std::mutex> g(m_);
        if (!cv_.wait_for(g, k_frame_limit, [&] { return done_; })) return {};
        at = at_;
        return failed_ ? std::string() : bytes_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    unsigned failed_ = 0;
    std::string bytes_;
    clock_type::time_point at_;
};

struct step_times {
    std::vector<double> login, open, first, decode, total;
};

// One round: login through login(), live video to the first decoded picture,
// then everything closed again. False when a step failed.
template <class Login>
bool one_round(Login login, step_times& t) {
    const auto t0 = clock_type::now();
    sdk_device_handle device = nullptr;
    if (!login(&device)) return false;
    const auto t1 = clock_type::now();

    first_frame frame;
    _OPEN_VIDEO_PARAM p;
    std::memset(&p, 0, sizeof p);  // reserved all zero: frames are bound
    p.video_type = 1;
    p.callback = &first_frame::on_frame;
    p.user = &frame;
    sdk_stream_handle stream = nullptr;
    bool ok = sdk_video_open(device, &p, &stream) == SDK_OK;
    _OPEN_VIDEO_RES res{};
    ok = ok && sdk_video_start(stream, &res) == SDK_OK;
    const auto t2 = clock_type::now();

    clock_type::time_point arrived;
    const std::string media = ok ? frame.wait(arrived) : std::string();
    ok = ok && !media.empty();
    const auto t3 = ok ? std::max(arrived, t2) : t2;

    sdk_decoder_handle decoder = nullptr;
    sdk_yuv_handle picture = nullptr;
    ok = ok && sdk_video_decoder_open(1, &decoder) == SDK_OK &&
         sdk_video_decoder_decode(decoder, media.data(), static_cast<int>(media.size()),
                                  &picture) == SDK_OK;
    const auto t4 = clock_type::now();

    if (picture) sdk_yuv_release(picture);
    if (decoder) sdk_video_decoder_close(decoder);
    if (stream) {
        sdk_video_stop(stream);
        sdk_video_close(stream);
    }
    sdk_device_logout(device);
    if (!ok) return false;
    t.login.push_back(ms_between(t0, t1));
    t.open.push_back(ms_between(t1, t2));
    t.first.push_back(ms_between(t2, t3));
    t.decode.push_back(ms_between(t3, t4));
    t.total.push_back(ms_between(t0, t4));
    return true;
}

void BM_LoginToFirstFrame(benchmark::State& state) {
    const bool relay = state.range(0) == 1;
    if (sdk_init() != SDK_OK) {
        state.SkipWithError("sdk_init failed");
        return;
    }
    bench_clip::camera_clip clip;
    if (!clip.make(k_width, k_height, k_clip_frames, k_key_frame_bytes)) {
        state.SkipWithError("the codec library has no libx264 encoder");
        return;
    }
    std::vector<std::string> camera_args = {
        "--proto", "2", "--video-file", clip.path(), "--frames", std::to_string(k_frames_per_open)};
    if (relay) {
        camera_args.insert(camera_args.end(), {"--token", k_token});
    } else {
        camera_args.insert(camera_args.end(), {"--user", k_user, "--password", k_password});
    }
    session_test::device_peer camera(camera_args);
    if (!camera.started()) {
        state.SkipWithError("the simulated camera did not start");
        return;
    }

    // Through the relay: the platform's tree names the camera and the relay
    // it is reached through; the node is found once, as the tree screen has
    // it before the player opens.
    std::unique_ptr<test_support::peer_process> relay_peer;
    std::unique_ptr<websvc_test::platform> platform;
    sdk_server_handle server = nullptr;
    sdk_tree_handle tree = nullptr;
    sdk_node_handle node = nullptr;
    if (relay) {
        relay_peer = std::make_unique<test_support::peer_process>(
            test_support::peer_program("relay_peer"),
            std::vector<std::string>{"--mode", "redirect", "--addr", "127.0.0.1", "--rport",
                                     std::to_string(camera.port()), "--log", "/dev/null"});
        platform = std::make_unique<websvc_test::platform>();
        sdk_test::login_param login(platform->started() ? platform->port() : 0);
        if (!relay_peer->started() || !platform->started() ||
            platform->control("fixture " + road::platform_fixture(relay_peer->port())) != "ok" ||
            sdk_server_login(&login.p, &server, nullptr, 0) != SDK_OK ||
            sdk_server_get_group_list(server) != SDK_OK ||
            sdk_server_get_transfer_info(server) != SDK_OK ||
            sdk_tree_get(server, &tree) != SDK_OK ||
            sdk_tree_find_by_sn(tree, road::k_camera_sn, &node) != SDK_OK || !node) {
            state.SkipWithError("the platform, the relay or the node could not be had");
            if (tree) sdk_tree_release(tree);
            if (server) sdk_server_logout(server);
            return;
        }
    }
    const _DEVICE_CONNECT_PARAM relay_only{AUTH_TYPE_DEFAULT, 4, 4};
    auto login = [&](sdk_device_handle* device) {
        if (relay) return sdk_device_login_node(node, &relay_only, device) == SDK_OK;
        return sdk_device_login_lan("127.0.0.1", camera.port(), road::k_camera_sn, k_user,
                                    k_password, AUTH_TYPE_DEFAULT, device) == SDK_OK;
    };

    step_times t;
    int failures = 0;
    for (auto _ : state) {
        for (int round = 0; round < k_rounds; ++round)
            if (!one_round(login, t)) ++failures;
        state.SetIterationTime(bench_side::median(t.total) / 1000);
    }
    if (tree) sdk_tree_release(tree);
    if (server) sdk_server_logout(server);
    if (t.total.empty()) {
        state.SkipWithError("no round reached a decoded picture");
        return;
    }
    state.counters["login_ms"] = bench_side::median(t.login);
    state.counters["open_ms"] = bench_side::median(t.open);
    state.counters["first_frame_ms"] = bench_side::median(t.first);
    state.counters["decode_ms"] = bench_side::median(t.decode);
    state.counters["total_ms"] = bench_side::median(t.total);
    state.counters["total_p90_ms"] = bench_side::quantile(t.total, 0.9);
    state.counters["key_frame_KB"] = static_cast<double>(clip.key_frame_bytes()) / 1024;
    state.counters["rounds"] = static_cast<double>(t.total.size());
    state.counters["failures"] = failures;
}
BENCHMARK(BM_LoginToFirstFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
