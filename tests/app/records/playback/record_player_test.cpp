// The playback engine against the SDK double: openings, retries, seeking,
// the end of a recording, pausing and leaving.

#include "app/records/playback/record_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "tests/app/support/sdk_double.h"
#include "tests/support/packed_value.h"

namespace qv::app {
namespace {

using namespace std::chrono_literals;
using qv::test::sdk_double;

// What the engine told the view, waited for by condition.
struct ViewLog {
    // The lock guards every field below; changed is notified after each note so that waiters
    // recheck their condition.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int64_t> totals, positions;
    std::vector<QString> messages;
    // Counters for each hook that carries no data: end of recording, pictures drawn, covers (the
    // first picture of an opening), clears and sound starts.
    int ended = 0, draws = 0, covers = 0, clears = 0, sound_starts = 0;
    std::vector<int> sound_bytes;

    // Blocks until pred holds or the limit passes, and returns false on timeout; pred runs with
    // the lock held, so it may read the fields directly.
    template <class Pred>
    bool wait(Pred pred, std::chrono::seconds limit = 30s) {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, limit, [&] { return pred(); });
    }
    // Runs f under the lock and notifies only after releasing it, so a woken waiter does not block
    // again on the mutex at once.
    template <class F>
    void note(F f) {
        {
            std::lock_guard<std::mutex> g(lock);
            f();
        }
        changed.notify_all();
    }

    // Each hook captures this, so the ViewLog must outlive any player holding these hooks; the
    // tests declare the log before the player for that reason.
    RecordPlayerHooks hooks() {
        RecordPlayerHooks h;
        h.total = [this](int64_t s) { note([&] { totals.push_back(s); }); };
        h.position = [this](int64_t s) { note([&] { positions.push_back(s); }); };
        h.ended = [this] { note([&] { ++ended; }); };
        h.first_picture = [this] { note([&] { ++covers; }); };
        h.message = [this](const QString& m) { note([&] { messages.push_back(m); }); };
        h.draw = [this](const YUV_PICTURE&) { note([&] { ++draws; }); };
        h.clear = [this] { note([&] { ++clears; }); };
        h.sound_start = [this](int, int, int) { note([&] { ++sound_starts; }); };
        h.sound_data = [this](const char*, int n) { note([&] { sound_bytes.push_back(n); }); };
        return h;
    }
};

// The remote playback side of the double: the parameters of every opening
// and the frame callback of the current one.
struct RemoteSide {
    // The lock guards opens, callback and user, which the open hook writes on the player's thread
    // and the test thread reads.
    std::mutex lock;
    std::vector<_PLAYBACK_PARAM> opens;
    sdk_playback_frame_callback callback = nullptr;
    void* user = nullptr;
    // Handed back as continuous_time on every successful open.
    uint64_t continuous = 30;
    // The number of openings that are still to fail; each failure uses up one.
    std::atomic<int> fail_opens{0};

    // Replaces the double's open hook. Every attempt is logged, even a failing one, and the handle
    // is set to null first, so a failed attempt hands back no stream.
    void install() {
        sdk_double().hooks.sdk_playback_open = [this](sdk_device_handle, const _PLAYBACK_PARAM* p,
                                                      _PLAYBACK_RES* res, sdk_stream_handle* out) {
            std::lock_guard<std::mutex> g(lock);
            opens.push_back(*p);
            *out = nullptr;
            // A failure returns a non-zero code and leaves res and the frame callback as they
            // were.
            if (fail_opens > 0) {
                --fail_opens;
                return 0x900103;
            }
            // A success zeroes res and then reports the length and the audio format and rate; the
            // rate of 8000 is checked later by the sound test.
            std::memset(res, 0, sizeof *res);
            res->continuous_time = continuous;
            res->audio_format = 2;
            res->audio_sample = 8000;
            // Frames are delivered to the most recent successful opening's callback.
            callback = p->callback;
            user = p->user;
            *out = static_cast<sdk_stream_handle>(sdk_double().fake_address());
            return 0;
        };
    }
    // Takes the lock because openings are appended from the player's thread.
    std::size_t open_count() {
        std::lock_guard<std::mutex> g(lock);
        return opens.size();
    }
    // Builds a frame of the given type, time in ms and length. The buffer is length + 1 so it is
    // never empty, and data is null when the length is 0, which is how the end of a file is sent.
    void frame(uint16_t type, uint64_t ms, uint32_t length) {
        std::vector<char> bytes(length + 1, 'v');
        _FRAME_DATA f;
        std::memset(&f, 0, sizeof f);
        f.head.frame_type = type;
        f.head.time = ms;
        f.length = length;
        f.data = length ? bytes.data() : nullptr;
        // The callback is copied under the lock and called after the lock is released, so the open
        // hook can take the lock while a frame is being handled.
        sdk_playback_frame_callback cb;
        void* u;
        {
            std::lock_guard<std::mutex> g(lock);
            cb = callback;
            u = user;
        }
        cb(u, false, &f, 0);
    }
};

class RecordPlayerTest : public ::testing::Test {
protected:
    // The double is reset on both sides of each test so that hooks, delays and call counts never
    // carry over between tests.
    void SetUp() override { sdk_double().reset(); }
    void TearDown() override { sdk_double().reset(); }

    // A non-zero recorder flag picks the "/nvs" file name; channel "2" is what the openings'
    // channel is checked against.
    QVRecordVideoObject recording(uint64_t recorder = 0) {
        QVRecordVideoObject r;
        r.fileName = recorder ? "/nvs/ch2.rec" : "ch2_0800.rec";
        r.channelId = "2";
        r.deviceRecordType = recorder;
        return r;
    }
    sdk_device_handle session_ = reinterpret_cast<sdk_device_handle>(0x1000);
};

// continuous is set to 1200 so that second 600 lies inside the recording.
TEST_F(RecordPlayerTest, SeekClosesAndReopensAtTheSecondWithOneDisplayLoop) {
    RemoteSide remote;
    remote.continuous = 1200;
    remote.install();
    ViewLog view;
    RecordPlayer player(view.hooks());
    player.start_remote(session_, recording(), 0);
    // The first check call means the opening has finished and its frame callback is installed, so
    // frames can be sent.
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_check", 1, 30s));
    remote.frame(1, 5000, 64);
    ASSERT_TRUE(view.wait([&] { return view.draws >= 1; }));

    // A seek closes the first stream (one close) and opens a second one at play_time 600, with the
    // same channel and file, play_mode 1 and frame_type 0.
    player.seek(600);
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_check", 2, 30s));
    ASSERT_EQ(remote.open_count(), 2u);
    const int64_t first_at = remote.opens[0].play_time, second_at = remote.opens[1].play_time;
    EXPECT_EQ(first_at, 0);
    EXPECT_EQ(second_at, 600);
    EXPECT_EQ(qv_test::val(remote.opens[1].channel), 2);
    EXPECT_EQ(qv_test::val(remote.opens[1].play_mode), 1);
    EXPECT_EQ(qv_test::val(remote.opens[1].frame_type), 0);
    EXPECT_STREQ(remote.opens[1].file_name, "ch2_0800.rec");
    EXPECT_EQ(sdk_double().count("sdk_playback_close"), 1);

    // Positions continue from the first opening's first frame.
    remote.frame(1, 605'000, 64);
    // Worked through: 605000 ms minus the first frame's 5000 ms is 600000 ms, which is 600 s and
    // matches the expected position.
    ASSERT_TRUE(view.wait([&] { return view.draws >= 2; }));
    {
        std::lock_guard<std::mutex> g(view.lock);
        EXPECT_EQ(view.positions.back(), 600);
        EXPECT_EQ(view.covers, 2);  // the cover returns for each opening
    }
    // Both openings share one display loop; the seek does not start another.
    EXPECT_EQ(player.display_loops_started(), 1);
    player.leave();
    // leave closes the second stream, which makes two closes in all.
    EXPECT_EQ(sdk_double().count("sdk_playback_close"), 2);
}

// The check hook itself sends a frame, so the key frame reaches the player before
// sdk_playback_check returns, and it must still be drawn and not dropped.
TEST_F(RecordPlayerTest, AKeyFrameArrivingBeforeTheCheckReturnsIsDrawn) {
    RemoteSide remote;
    remote.install();
    // The camera starts sending as soon as the opening succeeds.
    sdk_double().hooks.sdk_playback_check = [&](sdk_stream_handle) {
        remote.frame(1, 5000, 64);
        return 0;
    };
    ViewLog view;
    RecordPlayer player(view.hooks());
    player.start_remote(session_, recording(), 0);
    EXPECT_TRUE(view.wait([&] { return view.draws >= 1; }));
}

TEST_F(RecordPlayerTest, EveryOpeningGetsThreeRetriesAPauseApartThenTheMessage) {
    RemoteSide remote;
    remote.install();
    // With 100 failures queued, every attempt of the first opening fails.
    remote.fail_opens = 100;
    ViewLog view;
    RecordPlayer player(view.hooks());
    const auto t0 = std::chrono::steady_clock::now();
    player.start_remote(session_, recording(), 0);
    ASSERT_TRUE(view.wait([&] { return view.messages.size() == 1; }, 60s));
    // Four attempts (the first and three retries) must take at least four pauses, with 50 ms
    // allowed for timer slack.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 4 * k_remote_open_pause - 50ms);
    EXPECT_EQ(remote.open_count(), 4u);
    // Only one message appears, after the last retry, not one for each failed attempt.
    EXPECT_EQ(view.messages[0], QString::fromUtf8("打开远程录像视频文件失败"));

    // A later opening has its own retries: it succeeds on its third attempt.
    remote.fail_opens = 2;
    // The seek starts a new opening with its own retry budget: two failures and then a success, so
    // 4 + 3 = 7 openings in all and no second message.
    player.seek(10);
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_check", 1, 60s));
    EXPECT_EQ(remote.open_count(), 7u);
    EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(RecordPlayerTest, EndRecordMovesToTheEndAndPlayAgainReopensAtZero) {
    RemoteSide remote;
    remote.install();
    ViewLog view;
    RecordPlayer player(view.hooks());
    player.start_remote(session_, recording(), 0);
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_check", 1, 30s));
    remote.frame(1, 1000, 64);
    remote.frame(1, 3000, 64);
    // Type 0 with length 0 marks the end of the file.
    remote.frame(0, 0, 0);  // end of the file
    ASSERT_TRUE(view.wait([&] { return view.ended == 1; }));
    {
        std::lock_guard<std::mutex> g(view.lock);
        // The total is the continuous_time of 30, the position jumps to that end, and no position
        // reported along the way is negative.
        EXPECT_EQ(view.totals.back(), 30);
        EXPECT_EQ(view.positions.back(), 30);
        for (int64_t p : view.positions) EXPECT_GE(p, 0);
    }
    // Reaching the end closes the stream once, before play_again is called.
    EXPECT_EQ(sdk_double().count("sdk_playback_close"), 1);

    player.play_again();
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_check", 2, 30s));
    const int64_t again_at = remote.opens.back().play_time;
    // play_again reopens at second 0 and reuses the one display loop.
    EXPECT_EQ(again_at, 0);
    EXPECT_EQ(player.display_loops_started(), 1);
}

TEST_F(RecordPlayerTest, RecorderRecordingsAreThirtyMinutesLong) {
    RemoteSide remote;
    remote.continuous = 55;
    remote.install();
    ViewLog view;
    RecordPlayer player(view.hooks());
    player.start_remote(session_, recording(1), 0);
    ASSERT_TRUE(view.wait([&] { return !view.totals.empty(); }));
    // The open reports 55, but a recorder recording's total is 1800, which is 30 minutes of 60 s,
    // whatever continuous_time says.
    EXPECT_EQ(view.totals[0], 1800);
}

TEST_F(RecordPlayerTest, RemoteSoundIsDecodedByFrameType) {
    RemoteSide remote;
    remote.install();
    std::mutex lock;
    std::vector<int> capacities;
    // Records the output capacity passed in for each decode call; the rate must equal the
    // audio_sample of 8000 given at open.
    sdk_double().hooks.sdk_audio_codec_decode = [&](sdk_audio_codec_handle, void*, int* out_length,
                                                    const char*, int, int rate) {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_EQ(rate, 8000);
        capacities.push_back(*out_length);
        return 0;
    };
    ViewLog view;
    RecordPlayer player(view.hooks());
    player.start_remote(session_, recording(), 0);
    // Waiting for the sound start makes sure audio is set up before any frame arrives.
    ASSERT_TRUE(view.wait([&] { return view.sound_starts == 1; }));
    // Nine frame types of 40 bytes each are sent, and only five decode calls are expected, in this
    // order.
    for (uint16_t type : {5, 6, 7, 8, 10, 11, 12, 13, 2}) remote.frame(type, 0, 40);
    // The check follows the frames with no wait, so it relies on audio being decoded inside the
    // frame callback itself.
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(capacities, (std::vector<int>{320, 320, 4096, 640, 640}));
}

TEST_F(RecordPlayerTest, PausedPlaybackDecodesNothingUntilResumed) {
    RemoteSide remote;
    remote.install();
    ViewLog view;
    RecordPlayer player(view.hooks());
    player.start_remote(session_, recording(), 0);
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_check", 1, 30s));
    player.pause();
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_pause", 1, 30s));
    for (int i = 0; i < 5; ++i) remote.frame(1, 1000u * static_cast<unsigned>(i), 64);
    // Gives any decoding thread 200 ms to act before the decoder count is checked.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sdk_double().count("sdk_video_decoder_decode"), 0);
    player.resume();
    // All five frames sent while paused are drawn after resume, so they were held and not dropped;
    // no new frames are sent.
    ASSERT_TRUE(view.wait([&] { return view.draws == 5; }));
    EXPECT_EQ(sdk_double().count("sdk_playback_resume"), 1);
}

// The expected order is stream close, then video decoder close, then audio codec close; the second
// leave and the destructor at the block's end add no more closes, and the view is cleared once.
TEST_F(RecordPlayerTest, LeavingClosesTheStreamBeforeReleasingTheDecoder) {
    RemoteSide remote;
    remote.install();
    ViewLog view;
    {
        RecordPlayer player(view.hooks());
        player.start_remote(session_, recording(), 0);
        ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_check", 1, 30s));
        remote.frame(1, 0, 64);
        player.leave();
        player.leave();  // a second leave does nothing
    }
    std::vector<std::string> order;
    for (const auto& c : sdk_double().calls())
        if (c.name == "sdk_playback_close" || c.name == "sdk_video_decoder_close" ||
            c.name == "sdk_audio_codec_close")
            order.push_back(c.name);
    EXPECT_EQ(order, (std::vector<std::string>{"sdk_playback_close", "sdk_video_decoder_close",
                                               "sdk_audio_codec_close"}));
    EXPECT_EQ(view.clears, 1);
}

// The local player's side: the file's description and the receiver.
struct LocalSide {
    // The lock guards paths, receiver and user across the player's thread and the test thread.
    std::mutex lock;
    std::vector<std::string> paths;
    sdk_local_frame_callback receiver = nullptr;
    void* user = nullptr;

    // The open hook expects push mode and reports a time_cost of 2500; the test expects a total of
    // 2, which means the 2500 is cut down to whole seconds.
    void install() {
        sdk_double().hooks.sdk_local_playback_open =
            [this](_LOCAL_RECORD_PARAM* r, sdk_local_playback_handle* out, _PLAYBACK_MODE mode) {
                EXPECT_EQ(mode, PLAYBACK_MODE_PUSH);
                std::lock_guard<std::mutex> g(lock);
                paths.emplace_back(r->file_name);
                r->time_cost = 2500;
                r->audio_fmt = 0;
                r->audio_sample = 8000;
                *out = static_cast<sdk_local_playback_handle>(sdk_double().fake_address());
                return 0;
            };
        sdk_double().hooks.sdk_local_playback_set_receiver =
            [this](sdk_local_playback_handle, sdk_local_frame_callback fn, void* u) {
                std::lock_guard<std::mutex> g(lock);
                receiver = fn;
                user = u;
                return 0;
            };
    }
    // Builds a local frame of the given kind, time in ms and length; length 0 gives null data,
    // which ends the file.
    void frame(int kind, uint64_t ms, int length) {
        std::vector<char> bytes(static_cast<std::size_t>(length) + 1, 'v');
        _PLAYBACK_FRAME f;
        std::memset(&f, 0, sizeof f);
        f.kind = kind;
        f.timestamp = ms;
        f.length = length;
        f.data = length ? bytes.data() : nullptr;
        std::lock_guard<std::mutex> g(lock);
        receiver(user, &f);
    }
};

TEST_F(RecordPlayerTest, LocalFilePlaysToItsEndAndAgainFromTheBeginning) {
    LocalSide local;
    local.install();
    ViewLog view;
    RecordPlayer player(view.hooks());
    player.start_local("/videos/20260301.qvv");
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_local_playback_start", 1, 30s));
    // The total is 2, that is 2500 truncated to whole seconds, and it is already reported once the
    // start call is seen.
    EXPECT_EQ(view.totals.at(0), 2);
    local.frame(0, 0, 64);
    local.frame(1, 1000, 64);
    local.frame(0, 0, 0);  // the player's end of file
    ASSERT_TRUE(view.wait([&] { return view.ended == 1; }));
    // At the end of the file the position moves to the total of 2, and the local player is closed
    // once.
    EXPECT_EQ(view.positions.back(), 2);
    EXPECT_EQ(sdk_double().count("sdk_local_playback_close"), 1);

    player.play_again();
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_local_playback_start", 2, 30s));
    // play_again opens the same path a second time, and its first frame at 0 brings the position
    // back to 0.
    EXPECT_EQ(local.paths,
              (std::vector<std::string>{"/videos/20260301.qvv", "/videos/20260301.qvv"}));
    local.frame(0, 0, 64);
    ASSERT_TRUE(view.wait([&] { return view.positions.back() == 0; }));
    EXPECT_EQ(player.display_loops_started(), 1);
}

TEST_F(RecordPlayerTest, LocalPathTooLongForTheRecordIsRefusedNotCut) {
    LocalSide local;
    local.install();
    ViewLog view;
    RecordPlayer player(view.hooks());
    // Together with its prefix, a name of 260 'x' characters is too long for the record's file
    // name, so it must be refused and not cut down.
    player.start_local("/videos/" + QString(260, 'x') + ".qvv");
    player.start_local("/videos/short.qvv");  // runs after the first
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_local_playback_open", 1, 30s));
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_local_playback_start", 1, 30s));
    // Only the short path reaches open; the long one never calls it at all.
    EXPECT_EQ(local.paths, (std::vector<std::string>{"/videos/short.qvv"}));
}

}  // namespace
}  // namespace qv::app
