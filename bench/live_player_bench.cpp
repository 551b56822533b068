// The live player's engine against the simulated camera on loopback, through
// the real SDK, drawing with the renderer on the off-screen view:
// - the frame ring: enqueue and dequeue of 2 to 64 KB frames, and the heap
//   allocations once warm (there should be none);
// - decode and draw per 720p frame through the player (camera, SDK, frame
//   function, ring, display thread) against the decoder and renderer alone;
// - the process's CPU share while the display thread waits on an empty ring;
// - the time from the login to the first drawn frame (median of 20).
// Figures are for reading; nothing here passes or fails on speed.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/live/common/NSCycleBuffer.h"
#include "app/live/player/player_engine.h"
#include "bench_alloc.h"
#include "device_proxy/support/h264_file.h"
#include "render/offscreen_view.h"
#include "render/yuv_gl.h"
#include "tests/net/support/device_peer.h"

namespace {

using namespace qv::player;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A screen that draws with the renderer on an off-screen view made on the
// display thread, and counts what it drew.
class offscreen_presenter : public player_presenter {
public:
    void set_title(const QString&) override {}
    void set_progress(const QString&) override {}
    void show_cover() override {}
    void hide_cover() override {}
    void set_net_label_visible(bool) override {}
    void set_controls_enabled(bool) override {}
    void set_button_enabled(player_button, bool) override {}
    void set_button_selected(player_button, bool) override {}
    void set_button_image(player_button, const QString&) override {}
    void show_message(const QString&) override {}
    void show_network_alert() override {
        std::lock_guard lock(m_);
        failed_ = true;
        cv_.notify_all();
    }
    void close_network_alert() override {}
    void start_ptz_prompt() override {}
    void stop_ptz_prompt() override {}
    void start_speak_prompt() override {}
    void stop_speak_prompt() override {}
    void start_record_prompt() override {}
    void stop_record_prompt() override {}
    void reset_zoom() override {}
    void leave(bool) override {}
    void save_snapshot(const QImage&) override {}
    void erase_picture() override {}
    void draw_picture(const YUV_PICTURE& p) override {
        if (!view_) {
            view_ = std::make_unique<gl_offscreen_view>();
            std::string why;
            if (!view_->open(static_cast<int>(p.width), static_cast<int>(p.height), &why)) return;
            yuv_gl_init();
            yuv_gl_set_viewport(static_cast<int>(p.width), static_cast<int>(p.height));
        }
        view_->bind_framebuffer();
        yuv_gl_set_planes(p.y, p.u, p.v, static_cast<int>(p.y_stride), static_cast<int>(p.u_stride),
                          static_cast<int>(p.v_stride), static_cast<int>(p.width),
                          static_cast<int>(p.height));
        yuv_gl_display();
        glFinish();
        std::lock_guard lock(m_);
        ++drawn_;
        cv_.notify_all();
    }
    // False when n frames were not drawn in time or the connection failed.
    bool wait_drawn(int n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] {
            return drawn_ >= n || failed_;
        }) && !failed_;
    }
    int drawn() {
        std::lock_guard lock(m_);
        return drawn_;
    }
    ~offscreen_presenter() override {
        if (view_) yuv_gl_free_planes();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int drawn_ = 0;
    bool failed_ = false;
    std::unique_ptr<gl_offscreen_view> view_;
};

// A camera streaming frames frames of the clip at once after each request,
// reached as a local-network camera with the built-in guest login.
struct camera {
    explicit camera(const session_test::h264_file& clip, int frames)
        : peer({"--proto", "2", "--user", "guest", "--password", "", "--video-file", clip.path(),
                "--frames", std::to_string(frames)}) {}
    lan_device_entry entry() const {
        return {"SIM0001", "127.0.0.1", QString::number(peer.port()), "bench", 1, ""};
    }
    session_test::device_peer peer;
};

// Plays the camera until n frames were drawn; the seconds it took from the
// connect, or a negative value.
double play(const camera& cam, std::shared_ptr<offscreen_presenter> screen, int n,
            std::shared_ptr<player_engine>* keep = nullptr) {
    auto engine = player_engine::create(screen, player_environment{});
    engine->set_lan_entry(cam.entry(), {cam.entry()});
    engine->check_network_status();
    const auto start = clock_type::now();
    engine->connect(0);
    const bool ok = screen->wait_drawn(n);
    const double took = seconds_since(start);
    if (keep) {
        *keep = engine;
    } else {
        engine->close();
        while (engine.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ok ? took : -1;
}

void player_ring(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    NSCycleBuffer ring(NSCycleBuffer::k_video_slots, NSCycleBuffer::k_video_slot_bytes);
    std::vector<uint8_t> frame(bytes, 0x5a);
    // Warm-up: every slot grows to the frame size once.
    for (int i = 0; i < 2 * NSCycleBuffer::k_video_slots; ++i) {
        ring.enqueue(frame.data(), static_cast<int64_t>(bytes));
        int64_t length = 0;
        ring.dequeue(&length);
    }
    bench_alloc::totals t;
    {
        bench_alloc::window counting(t, bench_alloc::reach::this_thread);
        for (auto _ : state) {
            ring.enqueue(frame.data(), static_cast<int64_t>(bytes));
            int64_t length = 0;
            benchmark::DoNotOptimize(ring.dequeue(&length));
        }
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(t.allocations) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(player_ring)->RangeMultiplier(2)->Range(2 << 10, 64 << 10);

void player_decode_draw_720p(benchmark::State& state) {
    constexpr int k_frames = 100;  // fewer than the ring holds: none is dropped
    session_test::h264_file clip;
    if (sdk_init() != SDK_OK || !clip.make(k_frames, 25, 1280, 720)) {
        state.SkipWithError("no SDK or no H.264 encoder");
        return;
    }
    double player = 0, alone = 0;
    for (auto _ : state) {
        // The decoder and the renderer alone, on this thread.
        {
            gl_offscreen_view view;
            std::string why;
            sdk_decoder_handle decoder = nullptr;
            if (!view.open(1280, 720, &why) || sdk_video_decoder_open(1, &decoder) != SDK_OK) {
                state.SkipWithError(("no off-screen view: " + why).c_str());
                return;
            }
            yuv_gl_init();
            yuv_gl_set_viewport(1280, 720);
            const auto start = clock_type::now();
            for (const std::string& p : clip.pictures()) {
                sdk_yuv_handle picture = nullptr;
                if (sdk_video_decoder_decode(decoder, p.data(), static_cast<int>(p.size()),
                                             &picture) != SDK_OK)
                    continue;
                YUV_PICTURE planes{};
                sdk_yuv_get_planes(picture, &planes);
                yuv_gl_set_planes(planes.y, planes.u, planes.v, static_cast<int>(planes.y_stride),
                                  static_cast<int>(planes.u_stride),
                                  static_cast<int>(planes.v_stride), static_cast<int>(planes.width),
                                  static_cast<int>(planes.height));
                yuv_gl_display();
                glFinish();
                sdk_yuv_release(picture);
            }
            alone += seconds_since(start);
            sdk_video_decoder_close(decoder);
            yuv_gl_free_planes();
        }
        // The same frames through the camera, the SDK and the player.
        camera cam(clip, k_frames);
        const double took = play(cam, std::make_shared<offscreen_presenter>(), k_frames);
        if (took < 0) {
            state.SkipWithError("the player did not draw every frame");
            return;
        }
        player += took;
    }
    const double n = static_cast<double>(state.iterations()) * k_frames;
    state.counters["player_ms_per_frame"] = player * 1000 / n;
    state.counters["alone_ms_per_frame"] = alone * 1000 / n;
    state.counters["ratio"] = player / alone;
}
BENCHMARK(player_decode_draw_720p)->Iterations(3)->Unit(benchmark::kMillisecond);

void player_idle_display(benchmark::State& state) {
    session_test::h264_file clip;
    if (sdk_init() != SDK_OK || !clip.make(1, 1, 320, 240)) {
        state.SkipWithError("no SDK or no H.264 encoder");
        return;
    }
    camera cam(clip, 1);
    auto screen = std::make_shared<offscreen_presenter>();
    std::shared_ptr<player_engine> engine;
    if (play(cam, screen, 1, &engine) < 0) {
        state.SkipWithError("the player did not start");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        // The stream is up and the ring empty: the display thread waits.
        const double cpu_start = process_cpu_seconds();
        const auto start = clock_type::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += process_cpu_seconds() - cpu_start;
        wall += seconds_since(start);
    }
    state.counters["cpu_share"] = cpu / wall;
    engine->close();
    while (engine.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
BENCHMARK(player_idle_display)->Iterations(2)->Unit(benchmark::kMillisecond);

void player_first_frame(benchmark::State& state) {
    constexpr int k_gop = 25;
    session_test::h264_file clip;
    if (sdk_init() != SDK_OK || !clip.make(k_gop, k_gop, 640, 480)) {
        state.SkipWithError("no SDK or no H.264 encoder");
        return;
    }
    camera cam(clip, k_gop);
    std::vector<double> times;
    for (auto _ : state) {
        const double took = play(cam, std::make_shared<offscreen_presenter>(), 1);
        if (took < 0) {
            state.SkipWithError("no frame was drawn");
            return;
        }
        times.push_back(took);
        state.SetIterationTime(took);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
}
BENCHMARK(player_first_frame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
