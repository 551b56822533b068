// A device session over a lossy, slow link: the phone and the simulated
// camera sit in two network namespaces joined by a veth pair that drops 2 %
// of the packets and delays each by 100 ms (+-20 ms) in both directions.
// For a minute live video streams without pause and talk frames go up at a
// steady rate, while the session's heartbeat and command time-outs keep the
// product's values: TCP recovers the losses, so the session must neither
// fail a stream nor reconnect.
//
// Where the kernel cannot make that link (no netem, no namespaces), the same
// minute runs on loopback through a relay that plays the link in user space:
// the same delay and jitter on every segment-sized chunk, and the stalls that
// TCP's repair of lost segments puts in the byte stream. The test says which
// of the two it ran over.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connect/connect_timeouts.h"
#include "net/session_timing.h"
#include "reliability/support/impair_feed.h"
#include "reliability/support/impair_netns.h"
#include "reliability/support/impair_relay.h"
#include "reliability/support/impair_shaper.h"
#include "reliability/support/live_count.h"
#include "sdk/support/device_streams.h"

namespace {

const auto* const g_link = ::testing::AddGlobalTestEnvironment(new impair_test::impaired_link_env);

using reliability_test::live_count_t;
using sdk_test::device_peer;

// How long the streams run over the link, and the stretch in which frames
// must keep arriving: a stall longer than this is what a viewer sees.
constexpr std::chrono::seconds k_run{60};
constexpr std::chrono::seconds k_window{5};
// Talk goes up as a phone's microphone makes it: one 20 ms G.711 frame.
constexpr std::chrono::milliseconds k_talk_period{20};
constexpr std::size_t k_talk_bytes = 160;
// Bytes of each filler video frame; the camera sends them as fast as the
// link takes them.
constexpr long k_video_frame_size = 1024;
const std::string k_video_frame_bytes = std::to_string(k_video_frame_size);
// Talk frames still in flight when the minute ends reach the camera within
// a few round trips; this bound only stops a lost frame hanging the test.
constexpr std::chrono::seconds k_talk_drain_limit{60};

// Frames still on their way when the camera stops sending reach the phone
// within a few round trips of the link; this bound only stops a lost frame
// hanging the test.
constexpr std::chrono::seconds k_video_drain_limit{60};
// Over the namespaced link the camera is handed this many frames this
// often: more than the link carries, so its send buffer is always full.
constexpr int k_netem_frames_per_push = 8;
constexpr std::chrono::milliseconds k_netem_push_period{20};

// The camera sends the filler video it is handed and nothing by itself.
std::vector<std::string> video_on_demand() {
    return {"--frames", "0", "--frame-bytes", k_video_frame_bytes};
}

// One talk frame: the media head, repeated in front of G.711 silence.
class talk_frame {
public:
    talk_frame() : bytes_(sizeof(_FRAME_INFO) + k_talk_bytes, '\xd5') {}
    const _FRAME_DATA* at(uint64_t ms) {
        _FRAME_INFO head{0, 4, 0, 5, ms};
        std::memcpy(bytes_.data(), &head, sizeof head);
        frame_ = _FRAME_DATA{head, static_cast<uint32_t>(bytes_.size()), bytes_.data()};
        return &frame_;
    }

private:
    std::vector<char> bytes_;
    _FRAME_DATA frame_{};
};

// The talk frames the camera has taken so far.
std::size_t talk_received(const device_peer& camera) {
    return static_cast<std::size_t>(camera.count_received(0x0302));
}

// The video frames the camera has sent so far, as its log counts them.
long video_sent(const device_peer& camera) {
    long n = 0;
    for (const std::string& l : camera.lines("pushed "))
        if (device_peer::field(l, "kind") == "video")
            n += std::atol(device_peer::field(l, "frames").c_str());
    return n;
}

// Hands the camera frames at a steady pace until stopped.
class paced_feed {
public:
    explicit paced_feed(device_peer& camera)
        : thread_([this, &camera] {
              std::unique_lock<std::mutex> g(lock_);
              while (!wake_.wait_for(g, k_netem_push_period, [this] { return stopping_; }))
                  camera.send_line("video " + std::to_string(k_netem_frames_per_push));
          }) {}
    ~paced_feed() { stop(); }
    void stop() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts at once and uses the members above
};

// Waits for the camera's log to show n talk frames; the log is read whole,
// so it is looked at a few times a second only.
bool wait_talk_received(const device_peer& camera, std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + k_talk_drain_limit;
    while (talk_received(camera) < n) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// Where the phone reaches the camera across the impaired link, and how many
// connections it has opened there so far.
struct far_end {
    const char* ip;
    uint16_t port;
    std::function<int()> connections;
    // Hands the camera no more video; what it sent by then is all it sends.
    std::function<void()> stop_video;
};

// The minute of live video and talk, whichever impairment carries it.
void live_minute(const device_peer& camera, const far_end& link) {
    const sdk_test::lan_device login(link.ip, link.port);
    const sdk_device_handle device = login.handle;
    ASSERT_NE(device, nullptr);

    live_count_t video;
    sdk_test::stream_guard video_stream(&sdk_video_close);
    _OPEN_VIDEO_PARAM vp;
    std::memset(&vp, 0, sizeof vp);
    vp.video_type = 1;
    vp.callback = &live_count_t::on_frame;
    vp.user = &video;
    ASSERT_EQ(sdk_video_open(device, &vp, &video_stream.handle), SDK_OK);
    _OPEN_VIDEO_RES res;
    ASSERT_EQ(sdk_video_start(video_stream.handle, &res), SDK_OK);

    sdk_test::stream_guard talk(&sdk_talk_close);
    const _TALK_PARAM tp{0, 1, 8000, 1};
    ASSERT_EQ(sdk_talk_open(device, &tp, &talk.handle), SDK_OK);
    const int connections = link.connections();

    talk_frame frame;
    std::size_t talk_sent = 0;
    std::size_t talk_refused = 0;
    int last_refusal = 0;
    std::vector<long> frames_per_window;
    const auto start = std::chrono::steady_clock::now();
    auto next_talk = start;
    for (auto window_end = start + k_window; window_end <= start + k_run; window_end += k_window) {
        const long frames_before = video.frames;
        while (next_talk < window_end) {
            std::this_thread::sleep_until(next_talk);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(next_talk - start);
            const int rc = sdk_talk_send(talk.handle, frame.at(static_cast<uint64_t>(ms.count())));
            if (rc == SDK_OK) {
                ++talk_sent;
            } else {
                ++talk_refused;
                last_refusal = rc;
            }
            next_talk += k_talk_period;
        }
        std::this_thread::sleep_until(window_end);
        frames_per_window.push_back(video.frames - frames_before);
        EXPECT_GT(frames_per_window.back(), 0)
            << "no video frame in window " << frames_per_window.size();
    }

    // Every frame the camera sent reaches the application: the link delays,
    // jitters and stalls the byte stream, and the transport repairs what it
    // drops, so no frame may be missing once the camera has stopped and
    // what was on its way has arrived.
    // The camera writes its count once a push has gone out, so the count is
    // read until it holds still and the application has caught up with it.
    link.stop_video();
    long camera_sent = -1;
    const auto drain_end = std::chrono::steady_clock::now() + k_video_drain_limit;
    for (;;) {
        const long seen = video_sent(camera);
        if (seen == camera_sent && video.frames >= seen) break;
        if (std::chrono::steady_clock::now() >= drain_end) break;
        camera_sent = seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    camera_sent = video_sent(camera);
    EXPECT_GT(camera_sent, 0) << "the camera sent no video";
    EXPECT_EQ(video.frames.load(), camera_sent)
        << "video frames the camera sent and the application received";

    EXPECT_EQ(video.errors, 0) << "the stream failed with 0x" << std::hex << video.last_error;
    EXPECT_EQ(talk_refused, 0u) << "talk refused with 0x" << std::hex << last_refusal;
    EXPECT_EQ(sdk_talk_check(talk.handle), SDK_OK);
    EXPECT_EQ(link.connections(), connections) << "the session reconnected";
    EXPECT_EQ(camera.count("eof "), 0) << "a connection to the camera ended";
    // The heartbeat kept going round at its own period all the while.
    const int heartbeat_ms = session_timing().heartbeat_interval_ms;
    const std::size_t heartbeats = camera.received(0x0A01).size();
    EXPECT_GE(heartbeats,
              static_cast<std::size_t>(k_run / std::chrono::milliseconds(heartbeat_ms)) - 1);
    // Every talk frame the interface took reaches the camera: the losses
    // were recovered, not dropped.
    EXPECT_TRUE(wait_talk_received(camera, talk_sent))
        << talk_received(camera) << " of " << talk_sent << " talk frames reached the camera";

    std::string windows;
    for (long n : frames_per_window) windows += " " + std::to_string(n);
    const auto [fewest, most] =
        std::minmax_element(frames_per_window.begin(), frames_per_window.end());
    std::printf(
        "impaired link, %lld s: %ld video frames sent, %ld received (%ld bytes), per %lld s:%s "
        "(min %ld, max %ld); %zu talk frames sent, %zu received; %zu heartbeats; %d "
        "connection(s)\n",
        static_cast<long long>(k_run.count()), camera_sent, video.frames.load(), video.bytes.load(),
        static_cast<long long>(k_window.count()), windows.c_str(),
        frames_per_window.empty() ? 0 : *fewest, frames_per_window.empty() ? 0 : *most, talk_sent,
        talk_received(camera), heartbeats, link.connections());

    EXPECT_EQ(sdk_talk_stop(talk.handle), SDK_OK);
    EXPECT_EQ(sdk_video_stop(video_stream.handle), SDK_OK);
}

// The link the kernel makes: two namespaces, a veth pair, netem on both ends.
void over_netem() {
    const int camera_ns = impair_test::impaired_link().camera_ns;
    // The camera's host thread outlives the camera.
    impair_test::namespace_thread camera_host(camera_ns);
    auto camera = camera_host.run(std::unique_ptr<device_peer>(), [] {
        return std::make_unique<device_peer>(sdk_test::camera_args(video_on_demand()));
    });
    ASSERT_TRUE(camera && camera->started()) << (camera ? camera->error() : "no namespace");
    impair_test::tcp_relay front(camera_ns, impair_test::k_camera_ip, camera->port());
    ASSERT_TRUE(front.started()) << front.error();
    paced_feed feed(*camera);
    live_minute(*camera, {impair_test::k_camera_ip, front.port(),
                          [&] { return front.connections(); }, [&] { feed.stop(); }});
}

// The same link played by a relay on loopback, where the kernel has no netem.
void over_shaper() {
    device_peer camera(sdk_test::camera_args(video_on_demand()));
    ASSERT_TRUE(camera.started()) << camera.error();
    impair_test::shaping_relay shaper(camera.port());
    ASSERT_TRUE(shaper.started()) << shaper.error();
    impair_test::camera_feed feed(camera, shaper, k_video_frame_size);
    std::printf(
        "shaper: %lld ms +-%lld ms each way per chunk of at most %zu bytes, %.0f %% of chunks "
        "held %lld-%lld ms more, %zu bytes in flight each way, seed 0x%llx\n",
        static_cast<long long>(impair_test::k_shaper_delay.count()),
        static_cast<long long>(impair_test::k_shaper_jitter.count()), impair_test::k_shaper_segment,
        impair_test::k_shaper_loss * 100,
        static_cast<long long>(impair_test::k_shaper_stall_min.count()),
        static_cast<long long>(impair_test::k_shaper_stall_max.count()),
        impair_test::k_shaper_window, static_cast<unsigned long long>(shaper.seed()));
    live_minute(camera, {"127.0.0.1", shaper.port(), [&] { return shaper.connections(); },
                         [&] { feed.stop(); }});
    const impair_test::shaped_counts up = shaper.to_camera();
    const impair_test::shaped_counts down = shaper.to_phone();
    std::printf(
        "shaper: to the camera %ld chunks (%ld bytes), %ld stalls; to the phone %ld chunks "
        "(%ld bytes), %ld stalls\n",
        up.chunks, up.bytes, up.stalls, down.chunks, down.bytes, down.stalls);
}

TEST(ImpairedLink, LiveVideoAndTalkKeepFlowingForAMinute) {
    // The product's heartbeat, liveness limit and command time-out are what
    // the link must not break; nothing here may have shortened them.
    const session_timing_t timing = session_timing();
    ASSERT_EQ(timing.heartbeat_interval_ms, k_session_default_timing.heartbeat_interval_ms);
    ASSERT_EQ(timing.liveness_limit_s, k_session_default_timing.liveness_limit_s);
    ASSERT_EQ(timing.command_timeout_s, k_session_default_timing.command_timeout_s);
    ASSERT_EQ(timing.check_interval_ms, k_session_default_timing.check_interval_ms);
    ASSERT_EQ(timing.clock_s, nullptr);
    const connect_timeouts_t connect = connect_timeouts();
    ASSERT_EQ(connect.connect_ms, k_connect_default_timeouts.connect_ms);
    ASSERT_EQ(connect.login_ms, k_connect_default_timeouts.login_ms);
    ASSERT_EQ(sdk_init(), SDK_OK);

    const std::string& no_netem = impair_test::impaired_link().failure;
    if (no_netem.empty()) {
        std::printf("impairment: netem in a namespace\n");
        over_netem();
    } else {
        std::printf("impairment: user-space shaper: netem unavailable (%s)\n", no_netem.c_str());
        over_shaper();
    }
}

}  // namespace
