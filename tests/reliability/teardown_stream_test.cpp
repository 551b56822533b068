// Live video, live audio and talk closed while the camera floods the session
// and the application's threads are still at work on the handle: each close
// in every way a caller can make it (its own thread, inside the frame
// function, two closes at once, a close under a blocked stop), fifty times,
// and never a frame function called after the close returned.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "reliability/support/teardown_probe.h"
#include "reliability/support/teardown_streams.h"
#include "sdk/support/device_streams.h"

namespace {

using namespace sdk_test;
using namespace teardown_test;

// Small filler frames, so that many are always on their way to the session.
const char* const k_filler_bytes = "128";

class TeardownStreams : public StreamCallsBase {
protected:
    stream_user& next_user(close_way way) {
        stream_user& u = users_.next(way);
        u.frame_work = k_frame_work;
        return u;
    }
    void expect_none_late() const { users_.expect_none_late(); }

    // Every cycle a stream started by open is closed its cycle's way beside
    // the witness, which closes at the end.
    void cycles_beside(stream_user& witness, const std::function<int(stream_user&)>& open) {
        for (int i = 0; i < k_cycles; ++i) {
            const close_way way = way_of_cycle(i);
            SCOPED_TRACE(cycle_trace(way, i));
            ASSERT_NO_FATAL_FAILURE(close_beside_witness(next_user(way), way, open, witness));
        }
        close_witness(witness);
        expect_none_late();
    }

    stream_users users_;
};

TEST_F(TeardownStreams, VideoViewersCloseWhileTheCameraFloods) {
    device_peer peer(camera_args({"--frames", "-1", "--frame-bytes", k_filler_bytes}));
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    ASSERT_NE(device.handle, nullptr);
    // Keeps the device's stream running across the cycles; its frames after
    // a close show that the session went on delivering.
    stream_user& witness = next_user(close_way::caller);
    ASSERT_EQ(open_video(device.handle, witness), SDK_OK);
    cycles_beside(witness, [&](stream_user& u) { return open_video(device.handle, u); });
}

// The only viewer leaves, so its stream's master command goes with it while
// frames are still on the way, and the next cycle asks for the stream
// afresh. The camera pushes frames to every stream it was asked for and not
// told to stop (a close without a stop tells it nothing): the session must
// drop those of the streams gone. Those pile up, so each session serves a
// few cycles only.
TEST_F(TeardownStreams, TheLastVideoViewerClosesWhileTheCameraFloods) {
    constexpr int k_cycles_per_session = 10;
    device_peer peer(camera_args({"--frame-bytes", k_filler_bytes}));
    ASSERT_TRUE(peer.started()) << peer.error();
    pump video(peer, {"video 1"});

    for (int first = 0; first < k_cycles; first += k_cycles_per_session) {
        lan_device device(peer);
        ASSERT_NE(device.handle, nullptr);
        for (int i = first; i < first + k_cycles_per_session; ++i) {
            const close_way way = way_of_cycle(i);
            SCOPED_TRACE(cycle_trace(way, i));
            ASSERT_NO_FATAL_FAILURE(open_and_close(
                next_user(way), way, [&](stream_user& u) { return open_video(device.handle, u); }));
        }
        // A request through the session after its last close: every frame
        // that came before its answer has been handed out.
        _DEVICE_INFO info;
        std::memset(&info, 0, sizeof info);
        ASSERT_EQ(bounded([&] { return sdk_device_get_info(device.handle, &info); }), SDK_OK);
        for (int c = 0; c < info.channel_count; ++c) sdk_free(info.channels[c]);
    }
    expect_none_late();
}

TEST_F(TeardownStreams, AudioListenersCloseWhileTheCameraFloods) {
    device_peer peer(camera_args());
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    ASSERT_NE(device.handle, nullptr);
    stream_user& witness = next_user(close_way::caller);
    ASSERT_EQ(open_audio(device.handle, witness), SDK_OK);
    pump audio(peer, {"audio 10"});
    cycles_beside(witness, [&](stream_user& u) { return open_audio(device.handle, u); });
}

// Talk has no frame function: a send that began after the close returned
// must find the handle empty, and sends still queued on the session when
// the close runs must neither crash nor keep it.
TEST_F(TeardownStreams, TalkClosesWhileFramesAreBeingSent) {
    // What a send answers once the talk was stopped (or failed).
    constexpr int k_talk_stopped = 0x00900104;
    device_peer peer(camera_args());
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    ASSERT_NE(device.handle, nullptr);
    // Each sender's frames per cycle: enough to keep sends queued, few
    // enough for the camera's log.
    constexpr int k_max_sends = 300;
    talk_frame frame;

    for (int i = 0; i < k_cycles; ++i) {
        // No frame function to close from: the other ways in turn.
        const close_way way =
            way_of_cycle(i) == close_way::inside ? close_way::caller : way_of_cycle(i);
        SCOPED_TRACE(cycle_trace(way, i));
        stream_user& u = next_user(close_way::caller);
        u.close = &sdk_talk_close;
        u.stop = &sdk_talk_stop;
        const _TALK_PARAM p{0, 1, 8000, 1};
        sdk_stream_handle h = nullptr;
        ASSERT_EQ(bounded([&] { return sdk_talk_open(device.handle, &p, &h); }), SDK_OK);
        u.handle.store(h);
        std::atomic<int> sent{0};
        auto sender = [&] {
            for (int n = 0; n < k_max_sends; ++n) {
                const bool after_close = u.probe.is_closed();
                const int r = sdk_talk_send(h, &frame.frame);
                // Closed, or stopped: either way nothing more goes out.
                if (r == SDK_ERR_NO_OBJECT || r == k_talk_stopped) return;
                EXPECT_EQ(r, SDK_OK);
                if (after_close) u.probe.count_late();  // went through after the close
                sent.fetch_add(1);
            }
        };
        {
            side_call a(sender), b(sender);
            ASSERT_TRUE(test_support::wait_until([&] { return sent.load() >= 10; }));
            close_stream(u, way);
        }
        EXPECT_EQ(u.probe.late(), 0);
    }
    expect_none_late();
}

}  // namespace
