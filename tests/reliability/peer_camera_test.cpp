// A camera that misbehaves, through the interface calls: it reboots in the
// middle of a live stream, hangs without answering anything (heartbeats
// included), floods the session with requests of its own, and sends
// messages cut short or too long. Every case ends in the documented code or
// in success, and the session stays usable afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bas/errors.h"
#include "device_proxy/session_errors.h"
#include "sdk/sdk_codes.h"
#include "sdk/support/device_streams.h"
#include "support/peer_session.h"

namespace {

using namespace sdk_test;
using peer_test::device_info_code;
using peer_test::pending_call;

constexpr uint32_t k_filler = 200;  // bytes of each filler video frame
// A request flood of tens of thousands of messages is read one message at a
// time; this bounds only a session that stopped reading.
constexpr std::chrono::seconds k_flood_limit{60};

// The stream the application asks for: channel, main stream, live.
_OPEN_VIDEO_PARAM video_param(frame_receiver* r, int channel = 0) {
    _OPEN_VIDEO_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.channel = channel;
    p.stream_type = 0;
    p.video_type = 1;
    p.callback = &frame_receiver::live;
    p.user = r;
    return p;
}

std::vector<std::string> filler_camera(std::vector<std::string> extra = {}) {
    extra.push_back("--frame-bytes");
    extra.push_back(std::to_string(k_filler));
    return camera_args(extra);
}

std::size_t good_frames(const frame_receiver& r) {
    std::size_t n = 0;
    for (const seen_call& c : r.calls()) n += !c.null_frame && c.error == 0;
    return n;
}
bool wait_good_frames(const frame_receiver& r, std::size_t n) {
    return test_support::wait_until([&] { return good_frames(r) >= n; });
}

// The failure codes a viewer was told, in order.
std::vector<unsigned> failures(const frame_receiver& r) {
    std::vector<unsigned> out;
    for (const seen_call& c : r.calls())
        if (c.null_frame) out.push_back(c.error);
    return out;
}

// What the session tells its commands when the camera's end of the
// connection goes: an orderly close or a reset, whichever the system saw.
bool is_connection_lost(unsigned code) {
    return code == session_port_error_code(k_err_eof) ||
           code == session_port_error_code(ECONNRESET);
}

// A viewer opened and started, whose frames the receiver gets.
struct started_viewer {
    frame_receiver frames;
    stream_guard guard{&sdk_video_close};

    int open(sdk_device_handle device, int channel = 0) {
        _OPEN_VIDEO_PARAM p = video_param(&frames, channel);
        const int opened = sdk_video_open(device, &p, &guard.handle);
        if (opened != SDK_OK) return opened;
        _OPEN_VIDEO_RES res;
        return sdk_video_start(guard.handle, &res);
    }

    // Opens and starts the viewer, has the camera send n frames and waits
    // until they came.
    ::testing::AssertionResult open_and_see(sdk_device_handle device, device_peer& camera,
                                            std::size_t n, int channel = 0) {
        if (const int r = open(device, channel))
            return ::testing::AssertionFailure() << "the open answered 0x" << std::hex << r;
        return sees(camera, n, 0);
    }
    // Has the camera send n frames and waits until n more than before came.
    ::testing::AssertionResult sees_more(device_peer& camera, std::size_t n) {
        return sees(camera, n, good_frames(frames));
    }

private:
    ::testing::AssertionResult sees(device_peer& camera, std::size_t n, std::size_t before) {
        if (!camera.send_line("video " + std::to_string(n)))
            return ::testing::AssertionFailure() << "the camera took no line";
        if (!wait_good_frames(frames, before + n))
            return ::testing::AssertionFailure() << "fewer than " << n << " more frames came";
        return ::testing::AssertionSuccess();
    }
};

// A camera of filler frames logged in over the LAN, with a viewer of its
// first channel; they go down in the reverse order.
struct watched_camera {
    // Has the viewer see its first two frames. Call through
    // ASSERT_NO_FATAL_FAILURE.
    void start() {
        ASSERT_TRUE(peer.started()) << peer.error();
        login.emplace(peer);
        ASSERT_NE(device(), nullptr);
        ASSERT_TRUE(live.open_and_see(device(), peer, 2));
    }
    sdk_device_handle device() const { return login ? login->handle : nullptr; }

    device_peer peer{filler_camera()};
    std::optional<lan_device> login;
    started_viewer live;
};

class PeerCamera : public StreamCallsBase {};

TEST_F(PeerCamera, ARebootMidStreamIsSurvivedAndNewOpensStream) {
    peer_test::session_clock_scope clock;  // short pauses between logins
    auto camera = std::make_unique<device_peer>(filler_camera());
    ASSERT_TRUE(camera->started()) << camera->error();
    const uint16_t port = camera->port();
    lan_device device(*camera);
    ASSERT_NE(device.handle, nullptr);

    started_viewer live;
    ASSERT_TRUE(live.open_and_see(device.handle, *camera, 3));

    // The camera's process ends: its connections drop with it, and for a
    // while nothing listens on its port.
    camera.reset();
    ASSERT_TRUE(test_support::wait_until([&] { return !failures(live.frames).empty(); }));
    EXPECT_TRUE(is_connection_lost(failures(live.frames)[0]))
        << std::hex << failures(live.frames)[0];

    // Back on the same port. The stream is still wanted, so the session logs
    // in again by itself and asks for it again.
    camera = std::make_unique<device_peer>(filler_camera({"--port", std::to_string(port)}));
    ASSERT_TRUE(camera->started()) << camera->error();
    ASSERT_TRUE(camera->wait_count("login-accepted ", 1));
    ASSERT_TRUE(camera->wait_received(0x0101, 1));
    ASSERT_TRUE(live.sees_more(*camera, 2));

    // New viewers of the same stream and of another channel open and get
    // frames.
    started_viewer same, other;
    ASSERT_EQ(same.open(device.handle), SDK_OK);
    ASSERT_EQ(other.open(device.handle, 1), SDK_OK);
    EXPECT_EQ(camera->received(0x0101).size(), 2u);
    ASSERT_TRUE(camera->send_line("video 2"));
    ASSERT_TRUE(wait_good_frames(same.frames, 2));
    ASSERT_TRUE(wait_good_frames(other.frames, 2));
    EXPECT_TRUE(failures(same.frames).empty());
    EXPECT_EQ(device_info_code(device.handle), SDK_OK);
}

TEST_F(PeerCamera, AHungCameraFailsWaitingOpensAndIsDroppedAtTheLivenessLimit) {
    peer_test::session_clock_scope clock;
    watched_camera cam;
    ASSERT_NO_FATAL_FAILURE(cam.start());

    // The connection hangs: from now on nothing is answered.
    ASSERT_TRUE(cam.peer.act("silent on"));
    ASSERT_TRUE(cam.peer.wait_count("action conn=1 silent on", 1));
    const uint32_t hung_at = clock.now();

    // An open made now waits for an answer that never comes.
    frame_receiver waiting_frames;
    stream_guard waiting(&sdk_video_close);
    _OPEN_VIDEO_PARAM p = video_param(&waiting_frames, 1);
    ASSERT_EQ(sdk_video_open(cam.device(), &p, &waiting.handle), SDK_OK);
    const sdk_stream_handle w = waiting.handle;
    pending_call start([w] {
        _OPEN_VIDEO_RES res;
        return sdk_video_start(w, &res);
    });
    ASSERT_TRUE(cam.peer.wait_received(0x0101, 2));

    // The clock goes on heartbeat by heartbeat. The open fails once the
    // command time-out has passed; the link stays up to the liveness limit.
    const session_timing_t t = session_timing();
    for (uint32_t s = peer_test::k_heartbeat_step_s; s <= t.liveness_limit_s;
         s += peer_test::k_heartbeat_step_s) {
        clock.set(hung_at + s);
        // Two more beats: at least one tick ran at this time.
        const int beats = static_cast<int>(cam.peer.received(0x0A01).size());
        ASSERT_TRUE(cam.peer.wait_received(0x0A01, beats + 2)) << s;
        EXPECT_EQ(cam.peer.count("eof "), 0) << "dropped " << s << " s after the last answer";
        if (s >= t.command_timeout_s) {
            const std::optional<int> code = start.result();
            ASSERT_TRUE(code.has_value()) << "the open still waits " << s << " s on";
            EXPECT_EQ(*code, sdk_masked(static_cast<int>(k_err_command_timeout)))
                << std::hex << *code;
        } else {
            EXPECT_FALSE(start.answered()) << s;
        }
    }
    EXPECT_EQ(start.result().value_or(-1), 0x00900102);
    // The running stream was told the same.
    ASSERT_FALSE(failures(cam.live.frames).empty());
    EXPECT_EQ(failures(cam.live.frames)[0], k_err_command_timeout);

    // One heartbeat period beyond the limit the session drops the link
    // itself, and its stream hears why.
    clock.set(hung_at + t.liveness_limit_s + peer_test::k_heartbeat_step_s);
    ASSERT_TRUE(cam.peer.wait_count("eof conn=1", 1));
    const unsigned dropped = session_port_error_code(k_err_aborted);
    ASSERT_TRUE(test_support::wait_until([&] {
        const auto f = failures(cam.live.frames);
        return std::find(f.begin(), f.end(), dropped) != f.end();
    }));

    // The stream is still wanted: the session logs in again and asks for it
    // on the new connection, which answers. Frames are asked for once the
    // answer went: the camera takes the stream on as it reads the request,
    // and frames sent before the answer reach a stream not yet started.
    ASSERT_TRUE(cam.peer.wait_count("login-accepted conn=2", 1));
    ASSERT_TRUE(test_support::wait_until([&] {
        for (const peer_message& m : cam.peer.messages("sent", 0x0101))
            if (m.conn == 2) return true;
        return false;
    }));
    ASSERT_TRUE(cam.live.sees_more(cam.peer, 2));

    // The failed viewer goes; a new open of its channel works.
    EXPECT_EQ(sdk_video_close(waiting.handle), SDK_OK);
    waiting.handle = nullptr;
    started_viewer again;
    ASSERT_TRUE(again.open_and_see(cam.device(), cam.peer, 2, 1));
}

TEST_F(PeerCamera, ARequestFloodIsCappedAndTheSessionStaysUsable) {
    // Requests the session does not answer, each with a serial and a body
    // of its own: kept without a cap they would hold every body.
    constexpr long k_requests = 20000;
    constexpr long k_body = 512;
    constexpr int64_t k_carried = k_requests * k_body;

    watched_camera cam;
    ASSERT_NO_FATAL_FAILURE(cam.start());
    ASSERT_EQ(device_info_code(cam.device()), SDK_OK);
    const int64_t before = peer_test::heap_in_use();

    ASSERT_TRUE(cam.peer.send_line("requests " + std::to_string(k_requests) + " " +
                                   std::to_string(k_body)));
    // The burst is logged once the session has taken in most of it: it
    // reads every message, which a loaded machine may take a while to do.
    const std::string burst = "requests conn=1 n=" + std::to_string(k_requests);
    ASSERT_TRUE(
        test_support::wait_until([&] { return cam.peer.count(burst) == 1; }, k_flood_limit));
    // Answered behind the whole burst on the same connection: by then the
    // session has read every request.
    ASSERT_EQ(device_info_code(cam.device()), SDK_OK);
    const int64_t grown = peer_test::heap_in_use() - before;
    EXPECT_LT(grown, k_carried / 10) << "the session keeps what the camera asks";

    ASSERT_TRUE(cam.live.sees_more(cam.peer, 3));
    EXPECT_TRUE(failures(cam.live.frames).empty());
    EXPECT_EQ(cam.peer.count("eof "), 0);
}

TEST_F(PeerCamera, BrokenAnswersEndInTheirCodesAndTheSessionGoesOn) {
    struct row {
        const char* action;
        const char* what;
        int code;
    };
    const row rows[] = {
        {"midbody", "a body cut short by the camera hanging up",
         static_cast<int>(session_port_error_code(k_err_eof))},
        {"close", "the camera hangs up instead of answering",
         static_cast<int>(session_port_error_code(k_err_eof))},
        {"badlength", "a body longer than any message may be", 0x40900106},
        {"badbit24", "a header with bits no message has", 0x40900106},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        device_peer peer(filler_camera({"--on", std::string("0x0502=") + r.action}));
        ASSERT_TRUE(peer.started()) << peer.error();
        lan_device device(peer);
        ASSERT_NE(device.handle, nullptr);
        EXPECT_EQ(device_info_code(device.handle), sdk_masked(r.code));
        // The next call logs in again and works.
        started_viewer live;
        ASSERT_TRUE(live.open_and_see(device.handle, peer, 2));
        EXPECT_TRUE(peer.wait_count("login-accepted conn=2", 1));
    }
}

}  // namespace
