// A camera that never answers one request: every interface call that waits
// for that answer returns the session's command time-out, masked
// (0x00900102), instead of blocking, succeeding or answering another code;
// the calls that do not wait for the camera answer 0 at once; and either way
// the session goes on serving the next request. The session clock is the
// test's, moved past the time-out once the camera has the request.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "device_proxy/session_errors.h"
#include "net/support/port_env.h"
#include "support/device_streams.h"
#include "support/pending_call.h"

namespace {

using namespace sdk_test;
using session_test::g_now;
using session_test::test_clock;

constexpr int k_silent = static_cast<int>(k_err_command_timeout) & SDK_ERR_MASK;
static_assert(k_silent == 0x00900102);

// Checks every 20 ms of real time against a time-out on the test's clock,
// which only the test moves; nothing else of the session is shortened.
constexpr uint32_t k_timeout_s = 5;
constexpr session_timing_t k_timing{20, k_timeout_s, 10000, 60, 5000, &test_clock};

// A waiting call that has not come back by then is taken for a hang.
constexpr std::chrono::seconds k_hang_limit{20};

using test_support::pending_call;

// What one row works on: the logged-in camera and the handles the row
// opens, closed at the end whatever happened.
struct bench_t {
    sdk_device_handle device = nullptr;
    frame_receiver frames;
    stream_guard video{&sdk_video_close};
    stream_guard audio{&sdk_audio_close};
    stream_guard talk{&sdk_talk_close};
    stream_guard playback{&sdk_playback_close};
    sdk_record_query_handle query = nullptr;
    ~bench_t() {
        if (query) sdk_record_query_close(query);
    }
};

_OPEN_VIDEO_PARAM video_param(frame_receiver* r) {
    _OPEN_VIDEO_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.video_type = 1;
    p.callback = &frame_receiver::live;
    p.user = r;
    return p;
}

int open_video(bench_t& b) {
    const _OPEN_VIDEO_PARAM p = video_param(&b.frames);
    return sdk_video_open(b.device, &p, &b.video.handle);
}

int start_video(bench_t& b) {
    const int rc = open_video(b);
    if (rc != SDK_OK) return rc;
    _OPEN_VIDEO_RES res;
    return sdk_video_start(b.video.handle, &res);
}

int open_audio(bench_t& b) {
    const _OPEN_AUDIO_PARAM p{0, &frame_receiver::live, &b.frames};
    _OPEN_AUDIO_RES res;
    return sdk_audio_open(b.device, &p, &res, &b.audio.handle);
}

int start_audio(bench_t& b) {
    const int rc = open_audio(b);
    return rc != SDK_OK ? rc : sdk_audio_start(b.audio.handle);
}

int open_talk(bench_t& b) {
    const _TALK_PARAM p{0, 1, 8000, 1};
    return sdk_talk_open(b.device, &p, &b.talk.handle);
}

int query_records(bench_t& b) {
    _RECORD_QUERY_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.search_mode = 1;
    std::strcpy(p.start_time, "2015-06-01 00:00:00");
    std::strcpy(p.end_time, "2015-06-01 23:59:59");
    return sdk_record_query(b.device, &p, &b.query);
}

int open_playback(bench_t& b) {
    _PLAYBACK_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.play_mode = 1;
    std::strcpy(p.file_name, "a.qvv");
    p.callback = &frame_receiver::playback;
    p.user = &b.frames;
    _PLAYBACK_RES res;
    return sdk_playback_open(b.device, &p, &res, &b.playback.handle);
}

int area_info(bench_t& b) {
    bool armed = true;
    return sdk_device_get_area_info(b.device, &armed);
}

struct silent_row {
    const char* call;
    uint32_t dropped;                    // the request the camera never answers
    std::function<int(bench_t&)> setup;  // answered steps before the call, or empty
    std::function<int(bench_t&)> run;    // the call
    // Whether the call waits for the camera's answer to the dropped request;
    // one that does not answers 0 at once.
    bool waits;
};

class SilentDevice : public StreamCallsBase {
protected:
    void SetUp() override {
        StreamCallsBase::SetUp();
        session_set_timing(k_timing);
    }
    void TearDown() override {
        session_set_timing(k_session_default_timing);
        StreamCallsBase::TearDown();
    }
};

TEST_F(SilentDevice, EachCallAnswersItsCodeAndTheSessionGoesOn) {
    const silent_row rows[] = {
        {"sdk_video_start", 0x0101, open_video,
         [](bench_t& b) {
             _OPEN_VIDEO_RES res;
             return sdk_video_start(b.video.handle, &res);
         },
         true},
        {"sdk_audio_open", 0x0201, {}, open_audio, true},
        {"sdk_talk_open", 0x0301, {}, open_talk, true},
        {"sdk_talk_stop", 0x0303, open_talk,
         [](bench_t& b) { return sdk_talk_stop(b.talk.handle); }, true},
        {"sdk_device_get_area_info", 0x1203, {}, area_info, true},
        {"sdk_device_arm",
         0x1201,
         {},
         [](bench_t& b) { return sdk_device_arm(b.device, 1, nullptr); },
         true},
        {"sdk_device_disarm",
         0x1202,
         {},
         [](bench_t& b) { return sdk_device_disarm(b.device, 1, nullptr); },
         true},
        {"sdk_record_query", 0x0701, {}, query_records, true},
        {"sdk_playback_open", 0x0702, {}, open_playback, true},
        {"sdk_playback_pause", 0x0707, open_playback,
         [](bench_t& b) { return sdk_playback_pause(b.playback.handle); }, true},
        {"sdk_playback_resume", 0x0708, open_playback,
         [](bench_t& b) { return sdk_playback_resume(b.playback.handle); }, true},
        // Answered by the session without the camera: the key-frame request,
        // the viewers' stops (the shared stream answers them), the playback
        // stop and the pad's steps.
        {"sdk_video_request_iframe", 0x0104, start_video,
         [](bench_t& b) { return sdk_video_request_iframe(b.video.handle); }, false},
        {"sdk_video_stop", 0x0103, start_video,
         [](bench_t& b) { return sdk_video_stop(b.video.handle); }, false},
        {"sdk_audio_stop", 0x0203, start_audio,
         [](bench_t& b) { return sdk_audio_stop(b.audio.handle); }, false},
        {"sdk_playback_stop", 0x0705, open_playback,
         [](bench_t& b) { return sdk_playback_stop(b.playback.handle); }, false},
        {"sdk_device_ptz_control",
         0x0401,
         {},
         [](bench_t& b) { return sdk_device_ptz_control(b.device, 0, 1, 4); },
         false},
    };
    for (const silent_row& row : rows) {
        SCOPED_TRACE(row.call);
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", row.dropped);
        device_peer peer(camera_args({"--drop", code, "--recording", "a.qvv:60:3"}));
        ASSERT_TRUE(peer.started()) << peer.error();
        lan_device device(peer);
        ASSERT_NE(device.handle, nullptr);
        bench_t b;
        b.device = device.handle;
        if (row.setup) {
            ASSERT_EQ(row.setup(b), SDK_OK);
        }

        const uint32_t before = g_now.load();
        pending_call call([&] { return row.run(b); });
        ASSERT_TRUE(peer.wait_received(static_cast<int>(row.dropped), 1));
        if (row.waits) {
            // Not answered before the session's clock has passed the time-out.
            g_now.store(before + k_timeout_s - 1);
            EXPECT_FALSE(call.answered());
            g_now.store(before + k_timeout_s);
        }
        if (!call.result(k_hang_limit).has_value()) {
            ADD_FAILURE() << row.call << " still waits";
            sdk_device_logout(device.handle);  // a session that closes answers its waiters
            device.handle = nullptr;
            continue;
        }
        EXPECT_EQ(*call.result(), row.waits ? k_silent : SDK_OK) << std::hex << *call.result();
        // The silent request times out behind a call that did not wait.
        g_now.store(before + k_timeout_s);

        // The time-out failed that request only: the session answers the next.
        _DEVICE_INFO info{};
        ASSERT_EQ(sdk_device_get_info(device.handle, &info), SDK_OK);
        for (int i = 0; i < info.channel_count; ++i) sdk_free(info.channels[i]);
    }
}

}  // namespace
