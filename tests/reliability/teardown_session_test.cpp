// A device session logged out while its live video, live audio and remote
// playback pour frames in, its talk is being fed, and other threads wait in
// its requests: the logout from the test's thread, from inside a live frame
// function, from inside a playback frame function, and two logouts at once,
// fifty times. Every call blocked on the session returns, a failed stream
// delivers nothing after its failure, the stream handles then close with no
// frame after their close, and nothing of the session outlives them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "bas/support/strand_count.h"
#include "device_proxy/session_errors.h"
#include "reliability/support/teardown_probe.h"
#include "reliability/support/teardown_streams.h"
#include "sdk/sdk_codes.h"
#include "sdk/support/device_streams.h"

namespace {

using namespace sdk_test;
using namespace teardown_test;

enum class logout_way { caller, inside_video, inside_playback, two_logouts };
constexpr logout_way k_logout_ways[] = {logout_way::caller, logout_way::inside_video,
                                        logout_way::inside_playback, logout_way::two_logouts};

const char* name_of(logout_way w) {
    switch (w) {
        case logout_way::caller:
            return "logout from the test's thread";
        case logout_way::inside_video:
            return "logout from inside a live frame function";
        case logout_way::inside_playback:
            return "logout from inside a playback frame function";
        case logout_way::two_logouts:
            return "two logouts on two threads";
    }
    return "?";
}

const char* const k_recording = "long.qvv";

// How long the next playback frame may take to reach its function. The
// camera pours frames in faster than a slow machine reads them, so the
// frames in the connection's buffers may be many seconds old, and a pause
// the other thread sent is answered, and resumed, only behind them; the
// frame comes, however late.
constexpr std::chrono::seconds k_frame_after_flood{90};

// What the calls racing a logout may answer: done, the handle already
// empty, or the command ended by the session's close. On a machine too slow
// to read the flood as fast as it comes, a reply can also sit behind more
// than the silence limit's worth of frames, and the call times out.
bool expected_answer(const char*, int r) {
    return r == SDK_OK || r == SDK_ERR_NO_OBJECT ||
           r == sdk_masked(static_cast<int>(k_err_command_closed)) ||
           r == sdk_masked(static_cast<int>(k_err_command_timeout));
}

class TeardownSession : public StreamCallsBase {
protected:
    stream_users users_;
    odd_answers odd_{&expected_answer};
};

TEST_F(TeardownSession, LogoutWhileStreamsFlowAndCallsWait) {
    device_peer peer(camera_args(
        {"--frame-bytes", "128", "--recording", std::string(k_recording) + ":1800:100000000"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    // Acts on the newest connection: each cycle's session. Frames come on
    // request, between which the camera answers the session's requests.
    pump feed(peer, {"video 8", "audio 4", "playback 2"});
    talk_frame to_send;

    for (int i = 0; i < k_cycles; ++i) {
        const logout_way way =
            k_logout_ways[static_cast<std::size_t>(i) % std::size(k_logout_ways)];
        SCOPED_TRACE(cycle_trace(way, i));
        sdk_device_handle device = nullptr;
        ASSERT_EQ(bounded([&] {
                      return sdk_device_login_lan("127.0.0.1", peer.port(), k_sn, k_user,
                                                  k_password, AUTH_TYPE_DEFAULT, &device);
                  }),
                  SDK_OK);
        stream_user& video = users_.next(close_way::caller);
        stream_user& audio = users_.next(close_way::caller);
        stream_user& playback = users_.next(close_way::caller);
        ASSERT_EQ(open_video(device, video), SDK_OK);
        ASSERT_EQ(open_audio(device, audio), SDK_OK);
        ASSERT_EQ(open_playback(device, k_recording, playback), SDK_OK);
        const _TALK_PARAM tp{0, 1, 8000, 1};
        sdk_stream_handle talk = nullptr;
        ASSERT_EQ(bounded([&] { return sdk_talk_open(device, &tp, &talk); }), SDK_OK);
        for (stream_user* u : {&video, &audio, &playback}) ASSERT_TRUE(u->probe.wait_calls(3));

        std::atomic<bool> logged_out{false};
        side_call requests([&] {
            while (!logged_out.load()) {
                _DEVICE_INFO info;
                std::memset(&info, 0, sizeof info);
                const int r = sdk_device_get_info(device, &info);
                for (int c = 0; r == SDK_OK && c < info.channel_count; ++c)
                    sdk_free(info.channels[c]);
                odd_.note("device info", r);
                odd_.note("key frame", sdk_video_request_iframe(video.handle));
                odd_.note("pause", sdk_playback_pause(playback.handle));
                odd_.note("resume", sdk_playback_resume(playback.handle));
            }
        });
        side_call talker([&] {
            while (!logged_out.load()) odd_.note("talk send", sdk_talk_send(talk, &to_send.frame));
        });

        const auto logout = [&] { return sdk_device_logout(device); };
        switch (way) {
            case logout_way::caller:
                EXPECT_EQ(logout(), SDK_OK);
                break;
            case logout_way::inside_video:
            case logout_way::inside_playback: {
                stream_user& u = way == logout_way::inside_video ? video : playback;
                u.inside = logout;
                u.close_inside = true;
                // Without the frame that logs out, the test's thread does,
                // so that the cycle still ends.
                if (!test_support::wait_until([&] { return u.inside_result.load() != 1; },
                                              k_frame_after_flood)) {
                    ADD_FAILURE() << "no frame reached the function that logs out ("
                                  << u.probe.calls() << " before)";
                    logout();
                }
                EXPECT_EQ(u.inside_result.load(), SDK_OK);
                break;
            }
            case logout_way::two_logouts: {
                std::atomic<int> ok{0}, empty{0};
                auto one = [&] {
                    const int r = logout();
                    (r == SDK_OK ? ok : empty).fetch_add(1);
                    EXPECT_TRUE(r == SDK_OK || r == SDK_ERR_NO_OBJECT) << r;
                };
                { side_call a(one), b(one); }
                EXPECT_EQ(ok.load(), 1) << "exactly one logout ends the session";
                break;
            }
        }
        EXPECT_EQ(logout(), SDK_ERR_NO_OBJECT);
        logged_out.store(true);
        requests.finish();
        talker.finish();

        // The handles outlive the session and close as ever.
        for (stream_user* u : {&video, &audio, &playback}) {
            u->probe.closing();
            EXPECT_EQ(u->close(u->handle), SDK_OK);
            u->probe.closed();
            EXPECT_EQ(u->frames_after_failure.load(), 0);
        }
        EXPECT_EQ(sdk_talk_close(talk), SDK_OK);
        EXPECT_TRUE(test_support::strands_back_to(strands_before_))
            << "the session outlived its logout and the close of its streams";
    }
    users_.expect_none_late();
    EXPECT_EQ(odd_.text(), "");
}

}  // namespace
