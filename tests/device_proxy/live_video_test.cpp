// Live video shared between viewers, against the simulated camera streaming
// an H.264 clip: one open per key, the kept reply for late viewers, frames to
// every viewer without a copy, stops, re-opens, refusals, key frames, short
// frames, and failures reaching every viewer that is still there.

#include <gtest/gtest.h>

#include "device_proxy/real_time_video_command.h"
#include "device_proxy/support/h264_file.h"
#include "device_proxy/support/media_fixture.h"

namespace {

using namespace session_test;

// Channel 0, stream type 0 and video type 0, as the open message body shows.
constexpr PROTO_OPEN_RTV_REQ_ k_main{0, 0, 0};

class LiveVideo : public ::testing::Test {
protected:
    void SetUp() override {
        strand_r::set_threads_count(2);
        // Builds the clip the camera streams; without an encoder the test stops here.
        ASSERT_TRUE(clip_.make(12, 6)) << "no libx264 encoder";
    }
    void TearDown() override {
        EXPECT_TRUE(commands_back_to(commands_)) << "a command outlived its users";
        EXPECT_TRUE(strands_.back()) << "the session or one of its objects outlived the test";
    }

    // A viewer with its receivers.
    struct viewer_t {
        // One viewer of live video with logs for its open answers, frames, stops and key frame
        // results.
        real_time_video_command_t* command = nullptr;
        frame_sink frames;
        answer_log<PROTO_OPEN_RTV_RESP_> opens;
        result_log stops;
        result_log key_frames;

        // Unlike audio, linking does not place the stream, so open also asks for it with
        // request_open.
        void open(pu_proxy_t* session, const PROTO_OPEN_RTV_REQ_& request = k_main) {
            command = session->open_real_time_video(request, opens.callback(), frames.live());
            command->request_open(opens.callback(), true);
        }
        void stop() { command->request_close(stops.unsigned_callback()); }
        // What the call interface does at the end: stop, close, release.
        void end() {
            if (!command) return;
            EXPECT_TRUE(end_command(command)) << "the viewer stayed held after its close";
            // Cleared so the destructor does not end the command a second time.
            command = nullptr;
        }
        ~viewer_t() { end(); }
    };

    // Makes the simulated camera stream the clip's file.
    std::vector<std::string> camera_args() const { return {"--video-file", clip_.path()}; }

    h264_file clip_;
    timing_scope timing_{fast_timing()};
    strand_count_guard strands_;
    int64_t commands_ = device_commands_alive();
};

TEST_F(LiveVideo, TwoViewersOfOneKeyShareOneStream) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        camera_session cam(version, camera_args());
        ASSERT_TRUE(cam.start());
        viewer_t a, b;
        a.open(cam.session());
        ASSERT_TRUE(a.opens.wait_size(1));
        EXPECT_EQ(a.opens.codes()[0], 0);
        const PROTO_OPEN_RTV_RESP_ reply = a.opens.record(0);
        // Width 640 and GOP size 50 are what the camera answers for this clip.
        EXPECT_EQ(+reply.ImageWidth, 640);
        EXPECT_EQ(+reply.GopSize, 50);
        const auto opens = cam.peer.received(0x0101);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(body_text(opens[0]),
                  "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n    "
                  "<Channel>0</Channel>\n    <StreamType>0</StreamType>\n    "
                  "<VideoType>0</VideoType>\n</Message>\n");

        // Later, the same key: answered from the kept reply, nothing asked.
        b.open(cam.session());
        ASSERT_TRUE(b.opens.wait_size(1));
        EXPECT_EQ(b.opens.codes()[0], 0);
        EXPECT_EQ(+b.opens.record(0).Fps, 25);
        EXPECT_EQ(cam.peer.received(0x0101).size(), 1u);

        const auto& pictures = clip_.pictures();
        // Eight pictures from the clip, wrapping around its pictures when it has fewer.
        ASSERT_TRUE(cam.peer.send_line("video 8"));
        ASSERT_TRUE(a.frames.wait_size(8));
        ASSERT_TRUE(b.frames.wait_size(8));
        for (std::size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const seen_frame fa = a.frames.frames()[i], fb = b.frames.frames()[i];
            // The bytes after the 16-byte head are the picture itself, and both viewers see the
            // same bytes.
            EXPECT_EQ(fa.bytes.substr(16), pictures[i % pictures.size()]);
            EXPECT_EQ(fa.bytes, fb.bytes);
            // One record and one block for both viewers.
            EXPECT_EQ(fa.record_at, fb.record_at);
            EXPECT_EQ(fa.data_at, fb.data_at);
            EXPECT_EQ(+fa.record.source, 1);
            EXPECT_EQ(+fa.record.frame_type, i % 6 == 0 ? 1 : 0);  // key frames every 6
            EXPECT_EQ(+fa.record.length, pictures[i % pictures.size()].size() + 16);
            // The status word is 0 in both versions, unlike audio, where version 1 carries the
            // frame type there.
            EXPECT_EQ(fa.code, 0);
        }

        // A stops while B watches: answered at once, nothing sent.
        a.stop();
        ASSERT_TRUE(a.stops.wait_size(1));
        EXPECT_EQ(a.stops.codes()[0], 0);
        ASSERT_TRUE(cam.peer.send_line("video 2"));
        ASSERT_TRUE(b.frames.wait_size(10));
        // A gets no frames after its stop, and no close went to the device.
        EXPECT_EQ(a.frames.size(), 8u);
        EXPECT_TRUE(cam.peer.received(0x0103).empty());

        // The last one stops: the stream is closed on the device.
        b.stop();
        ASSERT_TRUE(b.stops.wait_size(1));
        ASSERT_TRUE(cam.peer.wait_received(0x0103, 1));
        // The close carries the serial of the open, which ties it to that stream.
        EXPECT_EQ(cam.peer.received(0x0103)[0].serial, opens[0].serial);
        // Both viewers are ended first so the later viewer finds no earlier user of the key.
        a.end();
        b.end();

        // A later viewer of the key asks the device again.
        viewer_t c;
        c.open(cam.session());
        ASSERT_TRUE(cam.peer.wait_received(0x0101, 2));
        ASSERT_TRUE(c.opens.wait_size(1));
        EXPECT_EQ(c.opens.codes()[0], 0);
        ASSERT_TRUE(cam.peer.send_line("video 1"));
        ASSERT_TRUE(c.frames.wait_size(1));
        std::size_t masters = 0;
        // After the re-open there is still exactly one master for the key.
        cam.on_strand([&] { masters = cam.session()->i_rtv_master_count(); });
        EXPECT_EQ(masters, 1u);
        c.stop();
        ASSERT_TRUE(c.stops.wait_size(1));
    }
}

TEST_F(LiveVideo, ViewersClosedWithoutAStopLeaveTheKeyReusable) {
    camera_session cam(2, camera_args());
    ASSERT_TRUE(cam.start());
    {
        viewer_t a;
        a.open(cam.session());
        ASSERT_TRUE(a.opens.wait_size(1));
    }  // closed and released without a stop: no 0x0103 goes out
    viewer_t b;
    b.open(cam.session());
    ASSERT_TRUE(cam.peer.wait_received(0x0101, 2));
    ASSERT_TRUE(b.opens.wait_size(1));
    EXPECT_EQ(b.opens.codes()[0], 0);
    EXPECT_TRUE(cam.peer.received(0x0103).empty());
    ASSERT_TRUE(cam.peer.send_line("video 1"));
    ASSERT_TRUE(b.frames.wait_size(1));
}

// Same channel and stream type but a different video type gives two opens with different serials.
TEST_F(LiveVideo, KeysThatDifferOnlyInVideoTypeAreTwoStreams) {
    camera_session cam(2, camera_args());
    ASSERT_TRUE(cam.start());
    viewer_t a, b;
    a.open(cam.session(), PROTO_OPEN_RTV_REQ_{1, 0, 0});
    b.open(cam.session(), PROTO_OPEN_RTV_REQ_{1, 0, 1});
    ASSERT_TRUE(a.opens.wait_size(1));
    ASSERT_TRUE(b.opens.wait_size(1));
    const auto opens = cam.peer.received(0x0101);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_NE(opens[0].serial, opens[1].serial);
}

TEST_F(LiveVideo, ARefusalAnswersEveryWaitingViewerAndALaterOneAsksAgain) {
    // The camera answers 0x0101 with status 5 and holds each reply until told release.
    camera_session cam(2, {"--status", "0x0101=5", "--hold", "0x0101"});
    ASSERT_TRUE(cam.start());
    viewer_t a, b;
    a.open(cam.session());
    b.open(cam.session());
    ASSERT_TRUE(cam.peer.wait_count("held ", 1));
    // Nothing is answered while the reply is held.
    EXPECT_EQ(a.opens.size(), 0u);
    ASSERT_TRUE(cam.peer.send_line("release"));
    ASSERT_TRUE(a.opens.wait_size(1));
    ASSERT_TRUE(b.opens.wait_size(1));
    for (viewer_t* v : {&a, &b}) {
        EXPECT_EQ(v->opens.codes()[0], 5);
        // A refused open answers with an all-zero record.
        const PROTO_OPEN_RTV_RESP_ zero{};
        const PROTO_OPEN_RTV_RESP_ got = v->opens.record(0);
        EXPECT_EQ(std::memcmp(&got, &zero, sizeof(zero)), 0);
    }
    EXPECT_EQ(cam.peer.received(0x0101).size(), 1u);

    // The placed stream asks again for the next viewer that wants it.
    viewer_t c;
    c.open(cam.session());
    ASSERT_TRUE(cam.peer.wait_received(0x0101, 2));
    // The second open is held as well, so it needs its own release.
    ASSERT_TRUE(cam.peer.send_line("release"));
    ASSERT_TRUE(c.opens.wait_size(1));
    EXPECT_EQ(c.opens.codes()[0], 5);
}

TEST_F(LiveVideo, AGoodReplyWithoutABodyAnswersWithAZeroRecord) {
    // Version 1, where the camera answers status 0 with no body; the viewer gets a zero record,
    // and the next viewer gets status 0 too.
    camera_session cam(1, {"--empty-reply", "0x0101"});
    ASSERT_TRUE(cam.start());
    viewer_t a;
    a.open(cam.session());
    ASSERT_TRUE(a.opens.wait_size(1));
    EXPECT_EQ(a.opens.codes()[0], 0);
    EXPECT_EQ(+a.opens.record(0).ImageWidth, 0);
    viewer_t b;  // and the next viewer the same way
    b.open(cam.session());
    ASSERT_TRUE(b.opens.wait_size(1));
    EXPECT_EQ(b.opens.codes()[0], 0);
}

TEST_F(LiveVideo, KeyFrames) {
    camera_session cam(2, camera_args());
    ASSERT_TRUE(cam.start());
    viewer_t a;
    // Linked without request_open, so the stream is not placed.
    a.command = cam.session()->open_real_time_video(PROTO_OPEN_RTV_REQ_{2, 1, 0},
                                                    a.opens.callback(), a.frames.live());
    // Linked, but the stream is not placed until somebody opens it.
    ASSERT_TRUE(wait_until([&] { return a.command->send_callback().get_handle() != nullptr; }));
    // A key frame asked before the open is answered closed and nothing is sent.
    a.command->request_iframe(a.key_frames.unsigned_callback());
    ASSERT_TRUE(a.key_frames.wait_size(1));
    EXPECT_EQ(a.key_frames.codes()[0], static_cast<int>(k_err_command_closed));
    EXPECT_TRUE(cam.peer.received(0x0104).empty());

    a.command->request_open(a.opens.callback(), true);
    ASSERT_TRUE(a.opens.wait_size(1));
    a.command->request_iframe(a.key_frames.unsigned_callback());
    ASSERT_TRUE(a.key_frames.wait_size(2));
    EXPECT_EQ(a.key_frames.codes()[1], 0);
    // The key frame request carries the open's serial and a body with channel and stream type but
    // no video type.
    ASSERT_TRUE(cam.peer.wait_received(0x0104, 1));
    const peer_message key = cam.peer.received(0x0104)[0];
    EXPECT_EQ(key.serial, cam.peer.received(0x0101)[0].serial);
    const std::string text = body_text(key);
    EXPECT_NE(text.find("<Channel>2</Channel>"), std::string::npos);
    EXPECT_NE(text.find("<StreamType>1</StreamType>"), std::string::npos);
    EXPECT_EQ(text.find("VideoType"), std::string::npos);
}

TEST_F(LiveVideo, ShortAndEmptyFrames) {
    camera_session cam(2, camera_args());
    ASSERT_TRUE(cam.start());
    viewer_t a;
    a.open(cam.session());
    ASSERT_TRUE(a.opens.wait_size(1));
    // A body too short for its head is dropped; an empty one is a zero record.
    ASSERT_TRUE(cam.peer.send_line("video-short"));
    ASSERT_TRUE(cam.peer.send_line("video-empty"));
    ASSERT_TRUE(cam.peer.send_line("video 1"));
    ASSERT_TRUE(a.frames.wait_size(2));
    // Gives a dropped frame time to show up late before counting exactly two.
    grace();
    const auto frames = a.frames.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(frames[0].null_record);
    EXPECT_EQ(+frames[0].record.length, 0u);
    EXPECT_EQ(frames[0].data_at, nullptr);
    EXPECT_EQ(frames[1].bytes.substr(16), clip_.pictures()[0]);
}

TEST_F(LiveVideo, ASilentStreamFailsEveryWatchingViewer) {
    camera_session cam(2, camera_args());
    ASSERT_TRUE(cam.start());
    viewer_t a, b;
    a.open(cam.session());
    b.open(cam.session());
    ASSERT_TRUE(b.opens.wait_size(1));
    // Moves the shared clock g_now forward with no frames sent, so each viewer gets a null record
    // with the timeout code.
    g_now.store(g_now.load() + 15);
    ASSERT_TRUE(a.frames.wait_size(1));
    ASSERT_TRUE(b.frames.wait_size(1));
    for (viewer_t* v : {&a, &b}) {
        EXPECT_TRUE(v->frames.frames()[0].null_record);
        EXPECT_EQ(v->frames.frames()[0].code, static_cast<int>(k_err_command_timeout));
    }
}

TEST_F(LiveVideo, ClosingTheSessionAnswersAWaitingViewer) {
    camera_session cam(2, {"--hold", "0x0101"});
    ASSERT_TRUE(cam.start());
    viewer_t a;
    a.open(cam.session());
    ASSERT_TRUE(cam.peer.wait_count("held ", 1));
    // Ends the session while the open reply is still held by the camera.
    cam.f.end();
    ASSERT_TRUE(a.opens.wait_size(1));
    EXPECT_EQ(a.opens.codes()[0], static_cast<int>(k_err_command_closed));
    // Asked again on the ended session: answered, not left waiting.
    a.command->request_open(a.opens.callback(), true);
    ASSERT_TRUE(a.opens.wait_size(2));
    EXPECT_EQ(a.opens.codes()[1], static_cast<int>(k_err_command_closed));
}

// Failures are told to every viewer still there, past one that its caller
// has closed while its unlink is still on its way.
TEST(LiveVideoMaster, FailureDeliverySkipsClosedViewers) {
    const int64_t before = device_commands_alive();
    auto* master = mem_create_object<real_time_video_command_t>(
        k_main, real_time_video_command_t::open_cb_t(), real_time_video_command_t::frame_cb_t());
    answer_log<PROTO_OPEN_RTV_RESP_> answers[3];
    real_time_video_command_t* viewers[3];
    for (int i = 0; i < 3; ++i) {
        viewers[i] = mem_create_object<real_time_video_command_t>(
            k_main, answers[i].callback(), real_time_video_command_t::frame_cb_t());
        viewers[i]->f_transfer_from(master);
        viewers[i]->request_open(answers[i].callback(), false);
    }
    // Viewer 1 is closed before the failure, so it must get no answer while 0 and 2 get the error
    // code.
    viewers[1]->close();
    master->f_transfer_error(0x40900105);
    EXPECT_EQ(answers[0].codes(), std::vector<int>{0x40900105});
    EXPECT_EQ(answers[1].size(), 0u);
    EXPECT_EQ(answers[2].codes(), std::vector<int>{0x40900105});
    // The master stays alive while viewers are linked, and goes once each has unlinked with
    // f_transfer_from(nullptr).
    EXPECT_TRUE(master->alive());  // its viewers are still linked
    for (auto* v : viewers) v->f_transfer_from(nullptr);
    EXPECT_FALSE(master->alive());  // the last one left
    for (auto* v : viewers) {
        v->close();
        v->release();
    }
    // With every viewer and the master released, the command count returns to where it started.
    master->release();
    EXPECT_EQ(device_commands_alive(), before);
}

}  // namespace
