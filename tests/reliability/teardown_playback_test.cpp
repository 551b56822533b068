// Remote playback closed while the camera plays frames into the session and
// the application's threads are still at work on the handle: the close in
// every way a caller can make it, also under a pause and resume, and from
// inside the frame function at the end of the file, fifty times each, and
// never a frame function called after the close returned.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reliability/support/teardown_probe.h"
#include "reliability/support/teardown_streams.h"
#include "sdk/support/device_streams.h"

namespace {

using namespace sdk_test;
using namespace teardown_test;

// Recordings with more frames than any test plays, and a short one whose
// end comes within a cycle.
const char* const k_long = "long.qvv";
const char* const k_witness = "witness.qvv";
const char* const k_short = "short.qvv";
constexpr int k_short_frames = 3;

std::vector<std::string> camera_with_recordings() {
    return camera_args({"--recording", std::string(k_long) + ":1800:100000000", "--recording",
                        std::string(k_witness) + ":1800:100000000", "--recording",
                        std::string(k_short) + ":60:" + std::to_string(k_short_frames)});
}

// The blocking request a close races in the cycles that close under one:
// a stop, or a pause followed by a resume.
int pause_then_resume(sdk_stream_handle h) {
    if (const int r = sdk_playback_pause(h)) return r;
    return sdk_playback_resume(h);
}

class TeardownPlayback : public StreamCallsBase {
protected:
    stream_users users_;
};

// A close without a stop tells the camera nothing, so it plays on into
// every playback closed that way, and the session must drop those frames.
// They pile up, so each session serves a few cycles only.
TEST_F(TeardownPlayback, PlaybackClosesWhileFramesPourIn) {
    constexpr int k_cycles_per_session = 10;
    device_peer peer(camera_with_recordings());
    ASSERT_TRUE(peer.started()) << peer.error();
    pump play(peer, {"playback 4"});

    for (int first = 0; first < k_cycles; first += k_cycles_per_session) {
        lan_device device(peer);
        ASSERT_NE(device.handle, nullptr);
        // Plays on through the session's cycles: its frames after a close
        // show that the session went on delivering.
        stream_user& witness = users_.next(close_way::caller);
        ASSERT_EQ(open_playback(device.handle, k_witness, witness), SDK_OK);
        for (int i = first; i < first + k_cycles_per_session; ++i) {
            const close_way way = way_of_cycle(i);
            SCOPED_TRACE(cycle_trace(way, i));
            stream_user& u = users_.next(way);
            u.stop = i / 4 % 2 == 0 ? &sdk_playback_stop : &pause_then_resume;
            ASSERT_NO_FATAL_FAILURE(close_beside_witness(
                u, way, [&](stream_user& s) { return open_playback(device.handle, k_long, s); },
                witness));
        }
        close_witness(witness);
    }
    users_.expect_none_late();
}

// The frame function closes its playback when the end of the file reaches
// it, the record of the end still in the session's hands.
TEST_F(TeardownPlayback, PlaybackClosesItselfAtTheEndOfTheFile) {
    device_peer peer(camera_with_recordings());
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    ASSERT_NE(device.handle, nullptr);

    for (int i = 0; i < k_cycles; ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i));
        stream_user& u = users_.next(close_way::inside);
        u.at_end = true;
        ASSERT_EQ(open_playback(device.handle, k_short, u), SDK_OK);
        // Played once the handle is out, so that the function has it to close.
        ASSERT_TRUE(peer.send_line("playback " + std::to_string(k_short_frames + 1)));
        ASSERT_TRUE(test_support::wait_until([&] { return u.probe.is_closed(); }));
        EXPECT_EQ(u.inside_result.load(), SDK_OK);
        EXPECT_EQ(u.probe.calls(), k_short_frames + 1);  // the frames, then the end
        EXPECT_EQ(sdk_playback_close(u.handle), SDK_ERR_NO_OBJECT);
    }
    users_.expect_none_late();
}

}  // namespace
