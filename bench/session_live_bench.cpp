// Live video through a whole device session, from the simulated camera
// streaming 1 KB, 30 KB and 200 KB frames as fast as the connection takes
// them, to 1 and to 4 viewers of one stream: frames per second reaching the
// viewers, and how many frames reached a viewer as a copy of their own (one
// record and one body are shared, so this is 0). Then talk: the cost of
// handing one 320-byte frame to the session, and a second of talk at the
// 50 frames per second a phone sends, delivered to the camera.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bas/mem.h"
#include "bas/strand.h"
#include "device_proxy/pu_proxy.h"
#include "device_proxy/real_time_video_command.h"
#include "device_proxy/talk_command.h"
#include "net/support/device_peer.h"
#include "net/support/port_env.h"

namespace {

// Frames received per timed batch.
constexpr std::size_t k_batch_bytes = 32u << 20;
// How long a setup step may take before the run is given up.
constexpr std::chrono::seconds k_setup_limit{10};

// A login that hands the session one connection to the camera at once.
struct direct_login {
    uint16_t port = 0;
    static void start(void* context, const auth_info_t&, const connect_info_t&,
                      const session_login_result_t& result) {
        socket_r s = session_test::connect_socket(static_cast<direct_login*>(context)->port);
        result.emit(s.x_valid() ? 0 : static_cast<int>(0x40900105), retained<socket_r>(s), 2, 0, 1);
        if (s.x_valid()) s.release();
    }
};

// A logged-in session on a camera process.
class camera_session {
public:
    explicit camera_session(std::vector<std::string> args) : camera_(with(std::move(args))) {
        strand_r::set_threads_count(2);
        login_.port = camera_.port();
        session = mem_create_object<pu_proxy_t>(session_login_t{&direct_login::start, &login_});
        std::mutex m;
        std::condition_variable cv;
        int code = -1;
        session->start_auth(bas::callback<void(int)>([&](int c) {
            std::lock_guard<std::mutex> g(m);
            code = c;
            cv.notify_all();
        }));
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, k_setup_limit, [&] { return code >= 0; });
        ok = camera_.started() && code == 0;
    }
    ~camera_session() {
        session->close();
        session->release();
    }
    // Messages of a code the camera has received.
    int received(int code) const { return static_cast<int>(camera_.received(code).size()); }

    pu_proxy_t* session = nullptr;
    bool ok = false;

private:
    static std::vector<std::string> with(std::vector<std::string> args) {
        args.insert(args.end(), {"--login", "none", "--proto", "2"});
        return args;
    }

    session_test::device_peer camera_;
    direct_login login_;
};

// What the viewers of one stream received: frames counted at the first
// viewer, and frames whose record or bytes another viewer got elsewhere.
class fan_out {
public:
    bas::callback<void(PROTO_FRAME_DATA_*, int)> viewer(int i) {
        return bas::callback<void(PROTO_FRAME_DATA_*, int)>(
            [this, i](PROTO_FRAME_DATA_* f, int) { add(i, f); });
    }
    void wait_for(uint64_t more) {
        std::unique_lock<std::mutex> g(m_);
        const uint64_t target = frames_ + more;
        cv_.wait(g, [&] { return frames_ >= target; });
    }
    uint64_t copies() const { return copies_.load(); }

private:
    // Viewers are called one after the other for a frame, on one thread.
    void add(int i, PROTO_FRAME_DATA_* f) {
        if (!f) return;
        if (i == 0) {
            first_record_ = f;
            first_data_ = f->data;
            std::lock_guard<std::mutex> g(m_);
            ++frames_;
            cv_.notify_all();
            return;
        }
        if (f != first_record_ || f->data != first_data_) copies_.fetch_add(1);
    }

    const PROTO_FRAME_DATA_* first_record_ = nullptr;
    const void* first_data_ = nullptr;
    std::atomic<uint64_t> copies_{0};
    std::mutex m_;
    std::condition_variable cv_;
    uint64_t frames_ = 0;
};

void BM_LiveVideo(benchmark::State& state) {
    const auto bytes = static_cast<uint32_t>(state.range(0));
    const int viewers = static_cast<int>(state.range(1));
    const uint64_t frames_per_batch = std::max<uint64_t>(1, k_batch_bytes / bytes);
    camera_session cam({"--frames", "-1", "--frame-bytes", std::to_string(bytes)});
    if (!cam.ok) {
        state.SkipWithError("no session with the camera");
        return;
    }
    fan_out out;
    std::vector<real_time_video_command_t*> commands;
    for (int i = 0; i < viewers; ++i) {
        auto* v = cam.session->open_real_time_video(
            PROTO_OPEN_RTV_REQ_{0, 0, 0}, real_time_video_command_t::open_cb_t(), out.viewer(i));
        v->request_open(real_time_video_command_t::open_cb_t(), true);
        commands.push_back(v);
    }
    out.wait_for(1);

    uint64_t frames = 0;
    for (auto _ : state) {
        out.wait_for(frames_per_batch);
        frames += frames_per_batch;
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.SetBytesProcessed(static_cast<int64_t>(frames * bytes));
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["viewer_copies"] = benchmark::Counter(static_cast<double>(out.copies()));
    state.counters["opens_sent"] = benchmark::Counter(cam.received(0x0101));
    for (auto* v : commands) {
        v->close();
        v->release();
    }
}

void live_cases(benchmark::internal::Benchmark* b) {
    for (int bytes : {1 << 10, 30 << 10, 200 << 10})
        for (int viewers : {1, 4}) b->Args({bytes, viewers});
}
BENCHMARK(BM_LiveVideo)->Apply(live_cases)->UseRealTime()->Unit(benchmark::kMillisecond);

// An open talk on a camera session; null when none could be opened.
talk_command_t* open_talk(camera_session& cam) {
    std::mutex m;
    std::condition_variable cv;
    int code = -1;
    talk_command_t* talk =
        cam.session->open_talk(PROTO_TALK_REQ_{0, 1, 8000, 1}, bas::callback<void(int)>([&](int c) {
                                   std::lock_guard<std::mutex> g(m);
                                   code = c;
                                   cv.notify_all();
                               }));
    std::unique_lock<std::mutex> g(m);
    cv.wait_for(g, k_setup_limit, [&] { return code >= 0; });
    if (code == 0) return talk;
    talk->close();
    talk->release();
    return nullptr;
}

void end_talk(talk_command_t* talk) {
    talk->close();
    talk->release();
}

// The caller's cost of one talk frame: copy, head, hand-over to the strand.
void BM_TalkFrameSend(benchmark::State& state) {
    camera_session cam({});
    talk_command_t* talk = cam.ok ? open_talk(cam) : nullptr;
    if (!talk) {
        state.SkipWithError("no talk with the camera");
        return;
    }
    std::string audio(320, '\x55');
    PROTO_FRAME_DATA_ frame{};
    frame.source = 4;
    frame.frame_type = 5;
    frame.data = audio.data();
    frame.length = 320;
    for (auto _ : state) talk->request_send(frame);
    state.SetItemsProcessed(state.iterations());
    end_talk(talk);
}
// Bounded: every frame queues a message, and the loop outruns the socket.
BENCHMARK(BM_TalkFrameSend)->Iterations(20000);

// A second of talk at the phone's pace: 50 frames, 20 ms apart, and how many
// of them the camera received.
void BM_TalkAt50PerSecond(benchmark::State& state) {
    constexpr int k_frames = 50;
    constexpr auto k_period = std::chrono::milliseconds(20);
    camera_session cam({});
    talk_command_t* talk = cam.ok ? open_talk(cam) : nullptr;
    if (!talk) {
        state.SkipWithError("no talk with the camera");
        return;
    }
    std::string audio(320, '\x55');
    PROTO_FRAME_DATA_ frame{};
    frame.data = audio.data();
    frame.length = 320;
    int sent = 0;
    for (auto _ : state) {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < k_frames; ++i) {
            talk->request_send(frame);
            ++sent;
            next += k_period;
            std::this_thread::sleep_until(next);
        }
    }
    // The last frames are on their way; give them their time.
    const auto deadline = std::chrono::steady_clock::now() + k_setup_limit;
    while (cam.received(0x0302) < sent && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.counters["frames_sent"] = benchmark::Counter(sent);
    state.counters["frames_received"] = benchmark::Counter(cam.received(0x0302));
    end_talk(talk);
}
BENCHMARK(BM_TalkAt50PerSecond)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
