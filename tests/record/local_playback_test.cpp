#include "utility/local_playback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "record/support/playback_log.h"
#include "record/support/read_helpers.h"
#include "record/support/record_files.h"
#include "tests/support/packed_value.h"
#include "utility/local_playback_impl.h"
#include "utility/utility_errors.h"

namespace {

using namespace record_test;

std::vector<delivered> video_of(const std::vector<delivered>& v) {
    std::vector<delivered> out;
    for (const delivered& d : v)
        if (!is_end_record(d) && (d.kind == 0 || d.kind == 1)) out.push_back(d);
    return out;
}

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        // 2 s of video with audio between the frames, key frames every 0.4 s.
        frames = stream(600000, 2000, 10, true);
        make_recording(path, frames);
    }

    // A push-mode player through the registered interface, unpaced.
    local_playback_r open_push() {
        local_playback_r p;
        p.x_new_instance();
        EXPECT_EQ(init(p, PLAYBACK_MODE_PUSH), 0);
        cb = log.receiver();
        p.set_recv(cb);
        p.set_rate(0);
        return p;
    }
    int init(local_playback_r& p, _PLAYBACK_MODE mode) {
        return p.init(path.c_str(), &version, &subversion, &duration, &vf, &vw, &vh, &fps, &af, &ac,
                      &ar, name, serial, mode);
    }

    temp_dir dir;
    std::string path = dir.file("play.qvv");
    std::vector<frame_spec> frames;
    playback_log log;
    playback_log::callback_t cb;
    uint32_t version = 0, subversion = 9, vf = 0, vw = 0, vh = 0, fps = 0, af = 0, ac = 0, ar = 0;
    uint64_t duration = 0;
    char name[68] = {};
    char serial[68] = {};
};

TEST_F(Playback, InitReportsTheRecordingAndPushModeDeliversEveryFrameThenAnEndRecord) {
    local_playback_r p = open_push();
    EXPECT_EQ(version, 3u);
    EXPECT_EQ(subversion, 0u);
    EXPECT_EQ(duration, 2000u);
    EXPECT_EQ(vw, 640u);
    EXPECT_EQ(vh, 480u);
    EXPECT_EQ(fps, 25u);
    EXPECT_EQ(ar, 8000u);
    EXPECT_STREQ(name, "front door");
    EXPECT_STREQ(serial, "SN0001");
    EXPECT_TRUE(p.start());
    ASSERT_TRUE(log.wait_ends(1));
    std::vector<delivered> got = log.frames();
    ASSERT_EQ(got.size(), frames.size() + 1);
    const std::vector<seen_frame> want = expected_frames(frames);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].time, want[i].time) << i;
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_TRUE(got[i].valid && got[i].has_data) << i;
    }
    EXPECT_TRUE(is_end_record(got.back()));
    // The last video frame is the final frame of the recording.
    EXPECT_DOUBLE_EQ(p.get_position(), 100.0);

    // Resuming at the end gives one more end record and pauses again.
    EXPECT_TRUE(p.resume());
    ASSERT_TRUE(log.wait_ends(2));
    EXPECT_EQ(log.frames().size(), frames.size() + 2);
    EXPECT_EQ(p.uninit(), 0);
    EXPECT_FALSE(p.start());
    EXPECT_EQ(p.uninit(), k_util_err_state);
    p.release();
}

TEST_F(Playback, AfterStopAndStartPlaybackBeginsWithTheFirstFrame) {
    local_playback_r p = open_push();
    EXPECT_TRUE(p.start());
    ASSERT_TRUE(log.wait_ends(1));
    EXPECT_TRUE(p.stop());
    EXPECT_EQ(p.get_position(), 0.0);
    EXPECT_EQ(p.get_rate(), 1);
    p.set_rate(0);
    log.clear();
    EXPECT_TRUE(p.start());
    ASSERT_TRUE(log.wait_ends(1));
    const std::vector<delivered> got = log.frames();
    ASSERT_EQ(got.size(), frames.size() + 1);
    EXPECT_EQ(got[0].time, 0u);
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_EQ(p.uninit(), 0);
    p.release();
}

TEST_F(Playback, SetPositionResumesOnTheKeyFrameOfTheTarget) {
    struct row {
        double percent;
        uint64_t first_video;  // time of the first video frame played
    };
    const row rows[] = {
        {0, 0},       {20, 400},  // exactly a key frame, found forwards
        {50, 800},                // 1,000 ms: back to the key frame at 800
        {62, 1200},               // 1,240 ms
        {99.9, 2000},             // 1,998 ms: the next frame is a key frame
        {100, 2000},
    };
    local_playback_r p = open_push();
    for (const row& r : rows) {
        log.clear();
        p.set_position(r.percent);
        EXPECT_EQ(p.get_position(), r.first_video * 100.0 / 2000) << r.percent;
        EXPECT_TRUE(p.start());
        ASSERT_TRUE(log.wait_ends(1)) << r.percent;
        EXPECT_TRUE(p.pause());
        const std::vector<delivered> v = video_of(log.frames());
        ASSERT_FALSE(v.empty()) << r.percent;
        EXPECT_EQ(v[0].time, r.first_video) << r.percent;
        EXPECT_EQ(v[0].kind, 1) << r.percent;
        // Each frame after it, none skipped.
        EXPECT_EQ(v.size(), (2000 - r.first_video) / 40 + 1) << r.percent;
    }
    // Outside 0 .. 100 nothing moves.
    p.set_position(5);
    const double pos = p.get_position();
    for (double bad : {-1.0, 100.1, std::nan("")}) {
        p.set_position(bad);
        EXPECT_EQ(p.get_position(), pos);
    }
    EXPECT_EQ(p.uninit(), 0);
    p.release();
}

TEST_F(Playback, BackStepsDeliverTheGroupUpToTheFrameThenOneFewer) {
    local_playback_r p = open_push();
    // Pause inside the delivery of the frame at 1,000 ms: the thread stops
    // before its next read. The log shows the frame before the hook has run,
    // so the hook stays in place: taken away at that moment, the pause would
    // never come and the thread would play on under the steps.
    std::atomic<bool> paused{false};
    log.set_hook([&](const delivered& d) {
        if (d.time == 1000 && d.kind == 0 && !paused.exchange(true)) p.pause();
    });
    EXPECT_TRUE(p.start());
    ASSERT_TRUE(log.wait_for(
        [](const std::vector<delivered>& v) { return !v.empty() && v.back().time == 1000; }));
    log.clear();
    p.step_frame(DIRECTION_BACK);
    std::vector<delivered> got = log.frames();
    // The group of the key frame at 800: 800 .. 1000, only 1000 valid.
    ASSERT_EQ(got.size(), 6u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].time, 800 + 40 * i);
        EXPECT_EQ(got[i].valid, i + 1 == got.size());
        EXPECT_TRUE(got[i].has_data);
    }
    EXPECT_EQ(got[0].kind, 1);
    log.clear();
    p.step_frame(DIRECTION_BACK);
    got = log.frames();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got.back().time, 960u);
    EXPECT_TRUE(got.back().valid);
    EXPECT_DOUBLE_EQ(p.get_position(), 960 * 100.0 / 2000);

    // Down to three frames, then the group before, with its newest frame.
    p.step_frame(DIRECTION_BACK);  // 800 .. 920
    log.clear();
    p.step_frame(DIRECTION_BACK);  // three would be left: the group 400 .. 760
    got = log.frames();
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got.front().time, 400u);
    EXPECT_EQ(got.back().time, 760u);

    // A forward step: the next frames up to and including a plain one.
    log.clear();
    p.step_frame(DIRECTION_FORWARD);
    got = log.frames();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().kind, 0);
    EXPECT_TRUE(got.back().valid);
    EXPECT_EQ(p.uninit(), 0);
    p.release();
}

TEST_F(Playback, AReceiverStepsAndSeeksFromInsideAStepDelivery) {
    local_playback_r p = open_push();
    p.set_position(50);
    std::atomic<int> nested{0};
    log.set_hook([&](const delivered& d) {
        if (!d.valid) return;
        ++nested;
        p.step_frame(DIRECTION_BACK);  // ignored: the cache is being delivered
        p.step_frame(DIRECTION_FORWARD);
        p.set_position(10);
        EXPECT_EQ(p.uninit(), k_util_err_state);
    });
    p.step_frame(DIRECTION_FORWARD);
    EXPECT_EQ(nested, 1);
    std::vector<delivered> got = log.frames();
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got.back().valid);
    log.set_hook(nullptr);
    EXPECT_EQ(p.uninit(), 0);
    p.release();
}

TEST_F(Playback, PullModeHandsOutFramesInTimeOrderAndIgnoresPushControls) {
    local_playback_r p;
    p.x_new_instance();
    ASSERT_EQ(init(p, PLAYBACK_MODE_PULL), 0);
    cb = log.receiver();
    p.set_recv(cb);
    p.set_rate(5);
    EXPECT_EQ(p.get_rate(), 0);
    EXPECT_TRUE(p.start());
    p.step_frame(DIRECTION_FORWARD);
    EXPECT_TRUE(log.frames().empty());

    std::vector<seen_frame> got;
    playback_frame_info_ f;
    while (p.get_one_frame(&f)) {
        got.push_back({f.kind, f.time, f.length});
        ASSERT_NE(qv_test::val(f.data), nullptr);
        mem_free(f.data);
        f = playback_frame_info_();
    }
    EXPECT_EQ(got, expected_frames(frames));
    EXPECT_FALSE(p.get_one_frame(nullptr));

    // At the end: 100 % keeps the end of the file, anything less plays on.
    p.set_position(100);
    EXPECT_FALSE(p.get_one_frame(&f));
    p.set_position(99.9);
    ASSERT_TRUE(p.get_one_frame(&f));
    EXPECT_EQ(qv_test::val(f.time), 2000u);
    mem_free(f.data);
    EXPECT_EQ(p.uninit(), 0);
    p.release();
}

TEST_F(Playback, PullStateBelongsToEachPlayer) {
    local_playback_r a;
    local_playback_r b;
    a.x_new_instance();
    b.x_new_instance();
    ASSERT_EQ(init(a, PLAYBACK_MODE_PULL), 0);
    ASSERT_EQ(init(b, PLAYBACK_MODE_PULL), 0);
    playback_frame_info_ f;
    std::vector<uint64_t> times_a, times_b;
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(a.get_one_frame(&f));
        times_a.push_back(qv_test::val(f.time));
        mem_free(f.data);
        ASSERT_TRUE(b.get_one_frame(&f));
        times_b.push_back(qv_test::val(f.time));
        mem_free(f.data);
    }
    EXPECT_EQ(times_a, times_b);
    a.uninit();
    b.uninit();
    a.release();
    b.release();
}

TEST_F(Playback, PushModeGivesNothingToPull) {
    local_playback_r p = open_push();
    playback_frame_info_ f;
    EXPECT_FALSE(p.get_one_frame(&f));
    EXPECT_EQ(p.uninit(), 0);
    p.release();
}

TEST_F(Playback, MissingFileLeavesThePlayerWithoutWorker) {
    local_playback_r p;
    p.x_new_instance();
    path = dir.file("nothing here.qvv");
    EXPECT_EQ(init(p, PLAYBACK_MODE_PUSH), k_util_err_open);
    EXPECT_FALSE(p.start());
    EXPECT_FALSE(p.pause());
    EXPECT_EQ(p.get_rate(), 0);
    EXPECT_EQ(p.get_position(), 0.0);
    EXPECT_EQ(p.uninit(), k_util_err_state);
    EXPECT_EQ(p.init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, PLAYBACK_MODE_PUSH),
              k_util_err_argument);
    p.release();
}

TEST_F(Playback, TheReceiverCannotUninitAndReleasingStopsThePlayer) {
    local_playback_r p = open_push();
    std::atomic<int> refused{0};
    log.set_hook([&](const delivered& d) {
        if (d.time == 200 && p.uninit() == k_util_err_state) ++refused;
    });
    EXPECT_TRUE(p.start());
    ASSERT_TRUE(log.wait_ends(1));
    EXPECT_EQ(refused, 1);
    // Released while playing, without uninit: the thread stops.
    log.set_hook(nullptr);
    p.set_position(0);
    p.start();
    p.release();
    cb = playback_log::callback_t();
    EXPECT_TRUE(log.wait_released());
}

TEST_F(Playback, ReleasingThePlayerFromItsOwnReceiverIsSafe) {
    local_playback_r p = open_push();
    std::atomic<bool> released{false};
    log.set_hook([&](const delivered& d) {
        if (d.time == 400 && !released.exchange(true)) {
            local_playback_r copy = p;
            copy.release();
        }
    });
    EXPECT_TRUE(p.start());
    cb = playback_log::callback_t();
    // The worker ends on its own thread and lets go of the receiver.
    EXPECT_TRUE(log.wait_released());
    EXPECT_TRUE(released);
}

// Pacing is checked on the worker with a pacer that records the waits
// instead of sleeping them.
class Pacing : public Playback {
protected:
    std::vector<int> play(_PLAY_RATE rate) {
        std::vector<int> waits;
        std::mutex m;
        auto w = std::make_shared<local_playback_impl>([&](int ms) {
            std::lock_guard<std::mutex> g(m);
            waits.push_back(ms);
        });
        EXPECT_EQ(w->init(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, PLAYBACK_MODE_PUSH),
                  0);
        playback_log local;
        playback_log::callback_t receiver = local.receiver();
        w->set_recv(receiver);
        w->set_rate(rate);
        EXPECT_EQ(w->get_rate(), rate);
        w->start();
        EXPECT_TRUE(local.wait_ends(1));
        EXPECT_EQ(w->uninit(), 0);
        std::lock_guard<std::mutex> g(m);
        return waits;
    }
};

TEST_F(Pacing, VideoWaitsTheFrameGapDividedOrMultipliedByTheRate) {
    // Video every 40 ms, then a gap of 5 s, then one more frame.
    frames.clear();
    for (uint64_t t = 0; t <= 400; t += 40)
        frames.push_back({t % 200 ? int16_t(0) : int16_t(1), 9000 + t, 100});
    frames.push_back({5, 9000 + 420, 20});
    frames.push_back({1, 9000 + 5400, 100});
    make_recording(path, frames);
    struct row {
        _PLAY_RATE rate;
        int wait;
    };
    for (const row& r : {row{1, 40}, row{2, 20}, row{3, 13}, row{-2, 80}, row{0, 0}}) {
        const std::vector<int> waits = play(r.rate);
        // One wait per video frame: the first from position 0, the gap not
        // waited for, audio never paced.
        ASSERT_EQ(waits.size(), 12u) << r.rate;
        EXPECT_EQ(waits[0], 0) << r.rate;
        for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(waits[i], r.wait) << r.rate << " frame " << i;
        EXPECT_EQ(waits[11], 0) << r.rate;
    }
}

// Holds the playback thread at one point, once armed, until the test lets it
// go: the thread is then where a busy machine may leave it for a while.
class thread_hold {
public:
    void arm() {
        std::lock_guard<std::mutex> g(m_);
        armed_ = true;
    }
    // On the playback thread.
    void at_point() {
        std::unique_lock<std::mutex> l(m_);
        if (!armed_) return;
        armed_ = false;
        held_ = true;
        cv_.notify_all();
        cv_.wait(l, [this] { return let_go_; });
    }
    bool wait_held() {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, std::chrono::seconds(20), [this] { return held_; });
    }
    void let_go() {
        {
            std::lock_guard<std::mutex> g(m_);
            let_go_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool armed_ = false;
    bool held_ = false;
    bool let_go_ = false;
};

// What the user does while the playback thread is between two frames: it
// must not play on from where it was once the user paused and stepped.
class PauseBetweenFrames : public Playback {
protected:
    void SetUp() override {
        // Video only, key frames every 0.4 s: a frame played on is a picture.
        frames = stream(600000, 2000, 10, false);
        make_recording(path, frames);
    }

    // A worker whose thread the hold stops in the pacing of a frame or on its
    // way to the next read; armed once the frame at armed_at was delivered.
    std::shared_ptr<local_playback_impl> play_until_held(thread_hold& hold, bool in_pacing,
                                                         uint64_t armed_at) {
        local_playback_impl::pacer_t pacer;
        local_playback_impl::before_read_t before_read;
        if (in_pacing)
            pacer = [&hold](int) { hold.at_point(); };
        else
            before_read = [&hold] { hold.at_point(); };
        auto w = std::make_shared<local_playback_impl>(pacer, before_read);
        EXPECT_EQ(w->init(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, PLAYBACK_MODE_PUSH),
                  0);
        cb = log.receiver();
        w->set_recv(cb);
        w->set_rate(0);
        log.set_hook([&hold, armed_at](const delivered& d) {
            if (d.time == armed_at) hold.arm();
        });
        w->start();
        EXPECT_TRUE(hold.wait_held());
        log.set_hook(nullptr);
        log.clear();
        return w;
    }
};

TEST_F(PauseBetweenFrames, APauseBeforeTheThreadTakesTheLockStopsItBeforeItsRead) {
    // The frame at 1,000 ms was delivered and the thread is on its way to
    // read the next one, as when it waits for the lock a step holds.
    thread_hold hold;
    std::shared_ptr<local_playback_impl> w = play_until_held(hold, false, 1000);
    w->pause();
    w->step_frame(DIRECTION_BACK);
    hold.let_go();
    // Once uninit has joined the thread, all it delivered is in the log.
    EXPECT_EQ(w->uninit(), 0);
    // Only the step's group 800 .. 1000, not the key frame at 800 read on
    // from where the step left the reader.
    std::vector<uint64_t> times;
    for (const delivered& d : log.frames()) times.push_back(d.time);
    EXPECT_EQ(times, (std::vector<uint64_t>{800, 840, 880, 920, 960, 1000}));
    EXPECT_DOUBLE_EQ(w->get_position(), 1000 * 100.0 / 2000);
}

TEST_F(PauseBetweenFrames, AFrameBeingPacedIsNotDeliveredAfterAStepOrStop) {
    struct row {
        const char* what;
        std::function<void(local_playback_impl&)> act;
        std::vector<uint64_t> delivered;  // times, in order
        uint64_t position;
    };
    const row rows[] = {
        {"pause, two steps back",
         [](local_playback_impl& w) {
             w.pause();
             w.step_frame(DIRECTION_BACK);
             w.step_frame(DIRECTION_BACK);
         },
         {800, 840, 880, 920, 960, 1000, 800, 840, 880, 920, 960},
         960},
        {"pause, step forward",
         [](local_playback_impl& w) {
             w.pause();
             w.step_frame(DIRECTION_FORWARD);
         },
         {1040},
         1040},
        {"stop", [](local_playback_impl& w) { w.stop(); }, {}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The thread has read the frame at 1,000 ms and is pacing it.
        thread_hold hold;
        std::shared_ptr<local_playback_impl> w = play_until_held(hold, true, 960);
        r.act(*w);
        hold.let_go();
        EXPECT_EQ(w->uninit(), 0);
        std::vector<uint64_t> times;
        for (const delivered& d : log.frames()) times.push_back(d.time);
        EXPECT_EQ(times, r.delivered);
        EXPECT_DOUBLE_EQ(w->get_position(), r.position * 100.0 / 2000);
    }
}

}  // namespace
