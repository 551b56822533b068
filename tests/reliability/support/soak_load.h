#pragma once
// What the application does during the soak run, through the interface's
// calls alone: signs in, loads the tree, logs in to every camera of it, and
// watches live video from all of them; beside that one thread talks to the
// first camera at a microphone's pace, one plays a recording of the second
// camera back again and again, and one polls the platform (the alarm page
// and its unread count often, the tree and its online figures now and then).
// Every call that fails is counted with its code, never retried in a loop.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reliability/support/live_count.h"
#include "reliability/support/soak_peers.h"
#include "sdk/sdk.h"
#include "sdk/support/server_login.h"

namespace soak {

// Talk goes up as a phone's microphone makes it: one 20 ms G.711 frame.
inline constexpr std::chrono::milliseconds k_talk_period{20};
inline constexpr std::size_t k_talk_bytes = 160;
// A pause between two playbacks of the recording, and the bound on one
// playback, far above what a loopback playback of its frames takes.
inline constexpr std::chrono::seconds k_playback_pause{2};
inline constexpr std::chrono::seconds k_playback_limit{60};
// The platform is asked for the alarm page this often; every
// k_tree_poll_every-th poll reloads the tree as well.
inline constexpr std::chrono::seconds k_poll_period{5};
inline constexpr int k_tree_poll_every = 12;
// The camera that takes talk and the one that plays its recording back.
inline constexpr int k_talk_camera = 0;
inline constexpr int k_playback_camera = 1;

using reliability_test::live_count_t;

// One playback: its frames, and whether the end of the file or a failure
// has come.
struct playback_wait_t {
    static void on_frame(void* user, bool, _FRAME_DATA* f, unsigned error) {
        auto* self = static_cast<playback_wait_t*>(user);
        std::lock_guard<std::mutex> g(self->m);
        if (!f || error)
            self->error = error ? error : 1;
        else if (f->length == 0 && !f->data)
            self->ended = true;
        else
            ++self->frames;
        self->cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    long frames = 0;
    bool ended = false;
    unsigned error = 0;
};

// A failing call of one kind: how often, and the last code.
struct failures_t {
    void add(const char* what, int rc) {
        std::lock_guard<std::mutex> g(m_);
        ++count_;
        last_ = std::string(what) + " answered 0x" + hex(rc);
    }
    long count() const {
        std::lock_guard<std::mutex> g(m_);
        return count_;
    }
    std::string last() const {
        std::lock_guard<std::mutex> g(m_);
        return last_;
    }
    static std::string hex(int rc) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(rc));
        return text;
    }

private:
    mutable std::mutex m_;
    long count_ = 0;
    std::string last_;
};

class load_t {
public:
    explicit load_t(fleet_t& fleet) : fleet_(fleet) {}
    ~load_t() {
        stop_work();
        close();
    }
    load_t(const load_t&) = delete;
    load_t& operator=(const load_t&) = delete;

    // Everything up to the first frames; empty when it all went, otherwise
    // why not (what did start is ended by close).
    std::string start() {
        sdk_test::login_param login(fleet_.platform_port());
        login.p.client_model = "soak";
        int rc = sdk_server_login(&login.p, &server_, nullptr, 0);
        if (rc != SDK_OK) return "sign-in answered 0x" + failures_t::hex(rc);
        if ((rc = sdk_server_get_group_list(server_)) != SDK_OK)
            return "the group list answered 0x" + failures_t::hex(rc);
        sdk_tree_handle tree = nullptr;
        if ((rc = sdk_tree_get(server_, &tree)) != SDK_OK)
            return "the tree answered 0x" + failures_t::hex(rc);
        std::string why;
        const _DEVICE_CONNECT_PARAM direct{AUTH_TYPE_DEFAULT, QV_CONNECT_POLICY_TREE, 1};
        for (int i = 0; i < k_cameras && why.empty(); ++i) {
            sdk_node_handle node = nullptr;
            if (sdk_tree_find_by_sn(tree, camera_sn(i).c_str(), &node) != SDK_OK || !node)
                why = camera_sn(i) + " is not in the tree";
            else if ((rc = sdk_device_login_node(node, &direct, &devices_[i])) != SDK_OK)
                why = "the login to " + camera_sn(i) + " answered 0x" + failures_t::hex(rc);
        }
        sdk_tree_release(tree);
        if (!why.empty()) return why;
        for (int i = 0; i < k_cameras; ++i)
            if (std::string w = open_video(i); !w.empty()) return w;
        const _TALK_PARAM talk{0, 1, 8000, 1};
        if ((rc = sdk_talk_open(devices_[k_talk_camera], &talk, &talk_)) != SDK_OK)
            return "the talk open answered 0x" + failures_t::hex(rc);
        threads_.emplace_back([this] { talk_loop(); });
        threads_.emplace_back([this] { playback_loop(); });
        threads_.emplace_back([this] { poll_loop(); });
        return "";
    }

    // Ends the talk, playback and polling threads; the live streams go on.
    void stop_work() {
        {
            std::lock_guard<std::mutex> g(stop_m_);
            stop_ = true;
        }
        stop_cv_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    // Ends every stream and session, in the order an application would.
    void close() {
        if (talk_) {
            sdk_talk_stop(talk_);
            sdk_talk_close(talk_);
            talk_ = nullptr;
        }
        for (sdk_stream_handle& s : video_)
            if (s) {
                sdk_video_stop(s);
                sdk_video_close(s);
                s = nullptr;
            }
        for (sdk_device_handle& d : devices_)
            if (d) {
                sdk_device_logout(d);
                d = nullptr;
            }
        if (server_) {
            sdk_server_logout(server_);
            server_ = nullptr;
        }
    }

    long frames(int camera) const { return live_[static_cast<std::size_t>(camera)].frames; }
    long frames() const {
        long n = 0;
        for (const live_count_t& l : live_) n += l.frames;
        return n;
    }
    // Failures the live streams reported (a null frame with the session's
    // code; a stream that stays silent reports again at every session check).
    long stream_failures(int camera) const {
        return live_[static_cast<std::size_t>(camera)].errors;
    }
    long stream_failures() const {
        long n = 0;
        for (const live_count_t& l : live_) n += l.errors;
        return n;
    }
    unsigned last_stream_failure() const {
        for (const live_count_t& l : live_)
            if (l.errors) return l.last_error;
        return 0;
    }
    long talk_sent() const { return talk_sent_; }
    long playbacks() const { return playbacks_; }
    long playback_frames() const { return playback_frames_; }
    long polls() const { return polls_; }
    const failures_t& talk_failures() const { return talk_failures_; }
    const failures_t& playback_failures() const { return playback_failures_; }
    const failures_t& poll_failures() const { return poll_failures_; }

private:
    std::string open_video(int i) {
        _OPEN_VIDEO_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.video_type = 1;
        p.callback = &live_count_t::on_frame;
        p.user = &live_[static_cast<std::size_t>(i)];
        int rc = sdk_video_open(devices_[i], &p, &video_[i]);
        _OPEN_VIDEO_RES res;
        if (rc == SDK_OK) rc = sdk_video_start(video_[i], &res);
        if (rc == SDK_OK) return "";
        return "live video of " + camera_sn(i) + " answered 0x" + failures_t::hex(rc);
    }

    // Sleeps until the time or the stop; true when stopping.
    bool stopping_at(std::chrono::steady_clock::time_point t) {
        std::unique_lock<std::mutex> g(stop_m_);
        return stop_cv_.wait_until(g, t, [this] { return stop_; });
    }

    void talk_loop() {
        std::vector<char> bytes(sizeof(_FRAME_INFO) + k_talk_bytes, '\xd5');
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        while (!stopping_at(next)) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - start);
            const _FRAME_INFO head{0, 4, 0, 5, static_cast<uint64_t>(ms.count())};
            std::memcpy(bytes.data(), &head, sizeof head);
            const _FRAME_DATA frame{head, static_cast<uint32_t>(bytes.size()), bytes.data()};
            const int rc = sdk_talk_send(talk_, &frame);
            if (rc == SDK_OK)
                ++talk_sent_;
            else
                talk_failures_.add("talk send", rc);
            next += k_talk_period;
        }
    }

    void playback_loop() {
        auto next = std::chrono::steady_clock::now();
        while (!stopping_at(next)) {
            play_once();
            next = std::chrono::steady_clock::now() + k_playback_pause;
        }
    }

    // A search of the recordings, then one playback of the recording to its
    // end.
    void play_once() {
        sdk_device_handle device = devices_[k_playback_camera];
        _RECORD_QUERY_PARAM q;
        std::memset(&q, 0, sizeof q);
        q.record_type = 1;
        q.search_mode = 1;
        std::strcpy(q.start_time, "2015-06-01 00:00:00");
        std::strcpy(q.end_time, "2015-06-01 23:59:59");
        sdk_record_query_handle query = nullptr;
        int rc = sdk_record_query(device, &q, &query);
        if (rc != SDK_OK) {
            playback_failures_.add("record search", rc);
            return;
        }
        _RECORD_FILE_INFO info;
        rc = sdk_record_query_next(query, &info);
        sdk_record_query_close(query);
        if (rc != SDK_OK) {
            playback_failures_.add("first record", rc);
            return;
        }

        playback_wait_t wait;
        _PLAYBACK_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.play_mode = 1;
        std::snprintf(p.file_name, sizeof p.file_name, "%s", info.file_name);
        p.callback = &playback_wait_t::on_frame;
        p.user = &wait;
        _PLAYBACK_RES res;
        sdk_stream_handle stream = nullptr;
        if ((rc = sdk_playback_open(device, &p, &res, &stream)) != SDK_OK) {
            playback_failures_.add("playback open", rc);
            return;
        }
        fleet_.camera(k_playback_camera)
            .send_line("playback " + std::to_string(k_recording_frames));
        {
            std::unique_lock<std::mutex> g(wait.m);
            if (!wait.cv.wait_for(g, k_playback_limit, [&] { return wait.ended || wait.error; }))
                playback_failures_.add("playback (no end of file in time)", 0);
            else if (wait.error)
                playback_failures_.add("playback frames", static_cast<int>(wait.error));
            else if (wait.frames != k_recording_frames)
                playback_failures_.add("playback (frames missing)", static_cast<int>(wait.frames));
            else
                ++playbacks_;
        }
        // The close returns only once no frame function runs any more.
        if ((rc = sdk_playback_close(stream)) != SDK_OK)
            playback_failures_.add("playback close", rc);
        playback_frames_ += wait.frames;
    }

    void poll_loop() {
        auto next = std::chrono::steady_clock::now() + k_poll_period;
        for (int n = 1; !stopping_at(next); ++n, next += k_poll_period) {
            ++polls_;
            int rc = sdk_server_get_alarm_history(server_, "2015-08-01T00:00:00",
                                                  "2015-08-31T23:59:59", 0);
            int count = 0;
            if (rc == SDK_OK) rc = sdk_server_get_alarm_count(server_, &count);
            if (rc == SDK_OK && count != k_cameras) {
                poll_failures_.add("alarm count", count);
                continue;
            }
            if (rc != SDK_OK) poll_failures_.add("alarm history", rc);
            if ((rc = sdk_server_get_unread_alarm_count(server_, &count)) != SDK_OK)
                poll_failures_.add("unread alarms", rc);
            if (n % k_tree_poll_every == 0) poll_tree();
        }
    }

    // The tree loaded afresh and its online figures read, as a device list
    // screen does; the sessions already logged in must not notice.
    void poll_tree() {
        int rc = sdk_server_get_group_list(server_);
        if (rc != SDK_OK) {
            poll_failures_.add("group list", rc);
            return;
        }
        sdk_tree_handle tree = nullptr;
        if ((rc = sdk_tree_get(server_, &tree)) != SDK_OK) {
            poll_failures_.add("tree", rc);
            return;
        }
        int devices = 0, online = 0, total = 0;
        if ((rc = sdk_tree_get_device_count(tree, &devices)) != SDK_OK || devices != k_cameras)
            poll_failures_.add("device count", rc != SDK_OK ? rc : devices);
        sdk_node_handle root = nullptr;
        if ((rc = sdk_tree_get_root(tree, &root)) != SDK_OK ||
            (rc = sdk_node_get_online_stats(root, &online, &total)) != SDK_OK)
            poll_failures_.add("online figures", rc);
        sdk_tree_release(tree);
    }

    fleet_t& fleet_;
    sdk_server_handle server_ = nullptr;
    std::array<sdk_device_handle, k_cameras> devices_{};
    std::array<sdk_stream_handle, k_cameras> video_{};
    std::array<live_count_t, k_cameras> live_;
    sdk_stream_handle talk_ = nullptr;
    std::vector<std::thread> threads_;
    std::mutex stop_m_;
    std::condition_variable stop_cv_;
    bool stop_ = false;
    std::atomic<long> talk_sent_{0};
    std::atomic<long> playbacks_{0};
    std::atomic<long> playback_frames_{0};
    std::atomic<long> polls_{0};
    failures_t talk_failures_, playback_failures_, poll_failures_;
};

}  // namespace soak
