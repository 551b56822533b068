// Live video, audio and talk through the interface against the simulated
// camera: frames in the application's function, one device stream for two
// viewers, no frame after a close (also a close from inside the function),
// and the argument and handle checks.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/device_streams.h"

namespace {

using namespace sdk_test;

// Passed to the simulated camera as --frame-bytes; each recorded video frame's length and copied
// data size are checked against it, so the 16-byte head is counted inside it.
constexpr uint32_t k_filler = 200;  // bytes of each filler video frame

// Builds open parameters for channel 0 that send frames to frame_receiver::live with r as the user
// pointer. The memset zeroes every other field, including the reserved bytes that one viewer below
// sets on purpose.
_OPEN_VIDEO_PARAM video_param(frame_receiver* r) {
    _OPEN_VIDEO_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.channel = 0;
    p.stream_type = 0;
    p.video_type = 1;
    p.callback = &frame_receiver::live;
    p.user = r;
    return p;
}

// StreamCallsBase initialises the interface in SetUp and, in TearDown, checks that the strand
// count is back to its starting value, so each test must leave no session or stream alive.
class StreamCalls : public StreamCallsBase {};

TEST_F(StreamCalls, LiveVideoSharedByViewersAndSilentAfterClose) {
    device_peer peer(camera_args({"--frame-bytes", std::to_string(k_filler)}));
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    ASSERT_NE(device.handle, nullptr);

    frame_receiver a, b, unbound;
    // The guards are declared after the receivers, so they are destroyed first and close any open
    // stream before its receiver goes away, even when an ASSERT ends the test early. Each handle
    // below is a reference into its guard.
    stream_guard ga(&sdk_video_close), gb(&sdk_video_close), gu(&sdk_video_close);
    sdk_stream_handle &va = ga.handle, &vb = gb.handle, &vu = gu.handle;
    _OPEN_VIDEO_PARAM pa = video_param(&a);
    ASSERT_EQ(sdk_video_open(device.handle, &pa, &va), SDK_OK);
    EXPECT_TRUE(peer.received(0x0101).empty());  // the open asks nothing yet

    _OPEN_VIDEO_RES res;
    // Preset so the check after start can show that start fills the listed fields but leaves
    // reserved as it was.
    res.reserved = 77;
    ASSERT_EQ(sdk_video_start(va, &res), SDK_OK);
    EXPECT_EQ(+res.channel, 0u);
    EXPECT_EQ(+res.encoding, 1);
    EXPECT_EQ(+res.width, 640);
    EXPECT_EQ(+res.height, 480);
    EXPECT_EQ(+res.fps, 25);
    EXPECT_EQ(+res.reserved, 77);  // not written

    // A second viewer is answered from the kept reply; a viewer with
    // reserved bytes set gets no frames.
    _OPEN_VIDEO_PARAM pb = video_param(&b);
    ASSERT_EQ(sdk_video_open(device.handle, &pb, &vb), SDK_OK);
    // b's start reuses res; its values are not checked again.
    ASSERT_EQ(sdk_video_start(vb, &res), SDK_OK);
    _OPEN_VIDEO_PARAM pu = video_param(&unbound);
    pu.reserved[7] = 1;
    ASSERT_EQ(sdk_video_open(device.handle, &pu, &vu), SDK_OK);
    ASSERT_EQ(sdk_video_start(vu, &res), SDK_OK);
    // Three viewers have been started, yet the camera has seen just one 0x0101 message.
    EXPECT_EQ(peer.received(0x0101).size(), 1u);
    EXPECT_EQ(sdk_video_request_iframe(va), SDK_OK);
    // wait_received polls until one 0x0104 body has arrived, since the message may reach the
    // camera after the call returns.
    EXPECT_TRUE(peer.wait_received(0x0104, 1));

    // The line drives the simulated camera to push three frames, which started viewers a and b
    // must each receive.
    ASSERT_TRUE(peer.send_line("video 3"));
    ASSERT_TRUE(a.wait_size(3));
    ASSERT_TRUE(b.wait_size(3));
    for (const seen_call& c : a.calls()) {
        EXPECT_EQ(c.error, 0u);
        EXPECT_EQ(+c.record.head.source, 1);
        ASSERT_EQ(+c.record.length, k_filler);  // the head counts
        ASSERT_EQ(c.bytes.size(), k_filler);
        EXPECT_EQ(std::memcmp(c.bytes.data(), &c.record.head, 16), 0);  // data repeats the head
    }

    // Once A's close has returned its function is never called again.
    EXPECT_EQ(sdk_video_close(va), SDK_OK);
    // Two more frames after A's close: b goes from three calls to five while a stays at three, and
    // the viewer with a reserved byte set stays at zero throughout.
    ASSERT_TRUE(peer.send_line("video 2"));
    ASSERT_TRUE(b.wait_size(5));
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(unbound.size(), 0u);

    // The handle stays valid and empty; other kinds of call refuse it.
    EXPECT_EQ(sdk_video_close(va), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_video_start(va, &res), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_video_stop(va), SDK_ERR_NO_OBJECT);
    // vb is still open and started, so these refusals come from the handle's kind, not its state.
    EXPECT_EQ(sdk_audio_close(vb), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_talk_check(vb), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_playback_check(vb), SDK_ERR_NO_OBJECT);

    EXPECT_EQ(sdk_video_stop(vu), SDK_OK);
    EXPECT_EQ(sdk_video_close(vu), SDK_OK);
    EXPECT_EQ(sdk_video_stop(vb), SDK_OK);  // the last started viewer closes the device stream
    // Waits for at least one 0x0103 body, which may arrive after the stop has returned.
    EXPECT_TRUE(peer.wait_received(0x0103, 1));
    EXPECT_EQ(sdk_video_close(vb), SDK_OK);
}

TEST_F(StreamCalls, ACloseFromInsideTheFrameFunction) {
    device_peer peer(camera_args({"--frame-bytes", "64"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    frame_receiver self_closing, witness;
    // The action runs inside the frame function after the frame is recorded. inside_result starts
    // at 1, so only the first call closes the stream and stores the close's code, and any later
    // call leaves it unchanged.
    self_closing.inside = [](frame_receiver* r) {
        if (r->inside_result == 1) r->inside_result = sdk_video_close(r->stream);
    };
    _OPEN_VIDEO_PARAM p = video_param(&self_closing);
    stream_guard gs(&sdk_video_close);  // a second close only answers SDK_ERR_NO_OBJECT
    ASSERT_EQ(sdk_video_open(device.handle, &p, &gs.handle), SDK_OK);
    // The receiver needs its own handle to close itself from inside the call.
    self_closing.stream = gs.handle;
    _OPEN_VIDEO_RES res;
    ASSERT_EQ(sdk_video_start(self_closing.stream, &res), SDK_OK);
    // The witness keeps the device stream running, so its four frames prove the camera sent frames
    // that the closed viewer never got.
    stream_guard gw(&sdk_video_close);
    sdk_stream_handle& w = gw.handle;
    _OPEN_VIDEO_PARAM pw = video_param(&witness);
    ASSERT_EQ(sdk_video_open(device.handle, &pw, &w), SDK_OK);
    ASSERT_EQ(sdk_video_start(w, &res), SDK_OK);

    ASSERT_TRUE(peer.send_line("video 4"));
    ASSERT_TRUE(witness.wait_size(4));
    // Exactly one call reached self_closing, and the close made from inside it returned SDK_OK
    // instead of failing or hanging the test.
    EXPECT_EQ(self_closing.size(), 1u);
    EXPECT_EQ(self_closing.inside_result, SDK_OK);
    EXPECT_EQ(sdk_video_close(w), SDK_OK);
}

TEST_F(StreamCalls, VideoArgumentsAndUnstartedClose) {
    device_peer peer(camera_args());
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    frame_receiver r;
    _OPEN_VIDEO_PARAM p = video_param(&r);
    _OPEN_VIDEO_RES res;
    // s starts non-null. The successful open overwrites it, and the open after logout must reset
    // it to null.
    sdk_stream_handle s = reinterpret_cast<sdk_stream_handle>(1);
    EXPECT_EQ(sdk_video_open(nullptr, &p, &s), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_video_open(device.handle, nullptr, &s), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_video_open(device.handle, &p, nullptr), SDK_ERR_PARAM);
    ASSERT_EQ(sdk_video_open(device.handle, &p, &s), SDK_OK);
    EXPECT_EQ(sdk_video_start(s, nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_video_start(nullptr, &res), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_video_request_iframe(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_video_stop(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_video_close(nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_video_close(s), SDK_OK);  // never started
    // Neither the open nor the close of a viewer that was never started sent a 0x0101 message.
    EXPECT_TRUE(peer.received(0x0101).empty());

    ASSERT_EQ(sdk_device_logout(device.handle), SDK_OK);
    // After logout the device handle is refused with SDK_ERR_NO_OBJECT and the output handle is
    // nulled.
    EXPECT_EQ(sdk_video_open(device.handle, &p, &s), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(s, nullptr);
    // Cleared so lan_device's destructor does not log out a second time.
    device.handle = nullptr;
}

TEST_F(StreamCalls, LiveAudioOpenFramesStopClose) {
    device_peer peer(camera_args());
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    frame_receiver r;
    stream_guard g(&sdk_audio_close);
    sdk_stream_handle& s = g.handle;
    // Channel 1, the live frame function, and r as the user pointer; the reply's channel echoes
    // the 1.
    _OPEN_AUDIO_PARAM p{1, &frame_receiver::live, &r};
    _OPEN_AUDIO_RES res;
    std::memset(&res, 0, sizeof res);
    // Unlike video, the audio open takes the result record itself and refuses a null one.
    EXPECT_EQ(sdk_audio_open(device.handle, &p, nullptr, &s), SDK_ERR_PARAM);
    ASSERT_EQ(sdk_audio_open(device.handle, &p, &res, &s), SDK_OK);
    EXPECT_EQ(+res.channel, 1u);
    EXPECT_EQ(+res.type, 1);
    EXPECT_EQ(+res.sample, 8000);
    EXPECT_EQ(+res.audio_channels, 1);
    // The audio open reaches the camera at once, while a video open sends nothing until start.
    EXPECT_EQ(peer.received(0x0201).size(), 1u);
    EXPECT_EQ(sdk_audio_start(s), SDK_OK);

    ASSERT_TRUE(peer.send_line("audio 2"));
    ASSERT_TRUE(r.wait_size(2));
    for (const seen_call& c : r.calls()) {
        EXPECT_EQ(c.error, 0u);
        // Each audio frame's length is 160 bytes of payload plus the 16-byte head.
        EXPECT_EQ(+c.record.length, 160u + 16u);
    }
    EXPECT_EQ(sdk_audio_stop(s), SDK_OK);
    EXPECT_TRUE(peer.wait_received(0x0203, 1));
    EXPECT_EQ(sdk_audio_close(s), SDK_OK);
    // A closed handle answers SDK_ERR_NO_OBJECT, while a null one answers SDK_ERR_PARAM.
    EXPECT_EQ(sdk_audio_close(s), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_audio_start(s), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_audio_start(nullptr), SDK_ERR_PARAM);

    // Closing a listener that was never started.
    ASSERT_EQ(sdk_audio_open(device.handle, &p, &res, &s), SDK_OK);
    EXPECT_EQ(sdk_audio_close(s), SDK_OK);
}

TEST_F(StreamCalls, TalkSendsFramesToTheCamera) {
    device_peer peer(camera_args());
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    // The third field is the sample rate, as the Sample attribute in the open body shows.
    const _TALK_PARAM p{0, 1, 8000, 1};
    sdk_stream_handle s = nullptr;
    ASSERT_EQ(sdk_talk_open(device.handle, &p, &s), SDK_OK);
    // body_text turns the camera's hex copy of the first 0x0301 body back into text, without its
    // trailing NUL.
    const std::string open = body_text(peer.received(0x0301).at(0));
    EXPECT_NE(open.find("Sample=\"8000\""), std::string::npos) << open;
    EXPECT_EQ(sdk_talk_check(s), SDK_OK);

    talk_frame talk;
    _FRAME_DATA& frame = talk.frame;
    // The bad arguments are refused one at a time: zero length, null data with a nonzero length,
    // null handle and null frame. The frame is restored to its 48 bytes in between.
    frame.length = 0;
    EXPECT_EQ(sdk_talk_send(s, &frame), SDK_ERR_PARAM);
    frame.length = sizeof talk.bytes;
    frame.data = nullptr;
    EXPECT_EQ(sdk_talk_send(s, &frame), SDK_ERR_PARAM);
    frame.data = talk.bytes;
    EXPECT_EQ(sdk_talk_send(nullptr, &frame), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_talk_send(s, nullptr), SDK_ERR_PARAM);
    EXPECT_EQ(sdk_talk_send(s, &frame), SDK_OK);
    EXPECT_EQ(sdk_talk_send(s, &frame), SDK_OK);
    ASSERT_TRUE(peer.wait_received(0x0302, 2));
    // The first sent body carries the frame's 0x5a fill bytes.
    EXPECT_NE(peer.received(0x0302)[0].body_hex.find("5a5a5a5a"), std::string::npos);
    // A frame larger than any message can carry is refused, not dropped
    // silently (the length is refused before the data is read).
    frame.length = 0x1000000u + 1;
    EXPECT_EQ(sdk_talk_send(s, &frame), SDK_ERR_PARAM);
    frame.length = sizeof talk.bytes;

    EXPECT_EQ(sdk_talk_stop(s), SDK_OK);
    // After the stop nothing more goes out, and the caller is told so.
    EXPECT_EQ(sdk_talk_send(s, &frame), 0x00900104);
    EXPECT_EQ(peer.received(0x0302).size(), 2u);
    EXPECT_EQ(sdk_talk_close(s), SDK_OK);
    EXPECT_EQ(sdk_talk_check(s), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_talk_send(s, &frame), SDK_ERR_NO_OBJECT);
    EXPECT_EQ(sdk_talk_close(s), SDK_ERR_NO_OBJECT);
    // Null talk handles answer SDK_ERR_CREATE, not SDK_ERR_PARAM as in the video and audio calls.
    EXPECT_EQ(sdk_talk_check(nullptr), SDK_ERR_CREATE);
    EXPECT_EQ(sdk_talk_stop(nullptr), SDK_ERR_CREATE);
    EXPECT_EQ(sdk_talk_close(nullptr), SDK_ERR_CREATE);
}

TEST_F(StreamCalls, RefusedOpensKeepNothing) {
    // The --status options make the camera answer 0x0201 and 0x0301 with status 5, so both opens
    // are refused.
    device_peer peer(camera_args({"--status", "0x0201=5", "--status", "0x0301=5"}));
    ASSERT_TRUE(peer.started()) << peer.error();
    lan_device device(peer);
    frame_receiver r;
    _OPEN_AUDIO_PARAM ap{0, &frame_receiver::live, &r};
    _OPEN_AUDIO_RES res;
    // Preset non-null so the test shows that a refused open writes null into the output handle and
    // does not leave it as it was.
    sdk_stream_handle s = reinterpret_cast<sdk_stream_handle>(1);
    EXPECT_NE(sdk_audio_open(device.handle, &ap, &res, &s), SDK_OK);
    EXPECT_EQ(s, nullptr);
    const _TALK_PARAM tp{0, 1, 8000, 1};
    s = reinterpret_cast<sdk_stream_handle>(1);
    EXPECT_NE(sdk_talk_open(device.handle, &tp, &s), SDK_OK);
    EXPECT_EQ(s, nullptr);
}

}  // namespace
