// Live audio shared between listeners, against the simulated camera: the
// open right after the link, listeners sharing one open, listeners joining an
// answered stream, frame types by size, stops and re-opens.

#include <gtest/gtest.h>

#include "device_proxy/real_time_audio_command.h"
#include "device_proxy/support/media_fixture.h"

namespace {

using namespace session_test;

class LiveAudio : public ::testing::Test {
protected:
    // Two strand threads, so the session's work runs apart from the test thread.
    void SetUp() override { strand_r::set_threads_count(2); }
    // Checks that every command made during the test is gone again and that the strand guard saw
    // the session's objects end.
    void TearDown() override {
        EXPECT_TRUE(commands_back_to(commands_)) << "a command outlived its users";
        EXPECT_TRUE(strands_.back()) << "the session or one of its objects outlived the test";
    }

    // One listener of live audio, with logs for its open answers, frames and stop results.
    struct listener_t {
        real_time_audio_command_t* command = nullptr;
        frame_sink frames;
        answer_log<PROTO_OPEN_RTA_RESP_> opens;
        result_log stops;

        // Only links the command to the session; no separate open request is made, and the first
        // test shows the answer still comes.
        void open(pu_proxy_t* session, int32_t channel = 1) {
            command = session->open_real_time_audio(PROTO_OPEN_RTA_REQ_{channel}, opens.callback(),
                                                    frames.live());
        }
        void stop() { command->request_close(stops.unsigned_callback()); }
        // A listener that never opened has nothing to end.
        ~listener_t() {
            if (!command) return;
            EXPECT_TRUE(end_command(command)) << "the listener stayed held after its close";
        }
    };

    timing_scope timing_{fast_timing()};
    strand_count_guard strands_;
    // Taken when the fixture is built, so TearDown compares against the count before the test.
    int64_t commands_ = device_commands_alive();
};

TEST_F(LiveAudio, TheLinkOpensAndTheAnswerComesWithoutARequest) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        camera_session cam(version);
        ASSERT_TRUE(cam.start());
        listener_t a;
        a.open(cam.session());
        // The answer arrives although only open_real_time_audio was called.
        ASSERT_TRUE(a.opens.wait_size(1));
        EXPECT_EQ(a.opens.codes()[0], 0);
        const PROTO_OPEN_RTA_RESP_ r = a.opens.record(0);
        // Channel, type, sample rate and audio channel are what the simulated camera answers.
        EXPECT_EQ(+r.Channel, 1);
        EXPECT_EQ(+r.Type, 1);
        EXPECT_EQ(+r.Sample, 8000);
        EXPECT_EQ(+r.AudioChannel, 1);
        // Exactly one open message, whose XML body names only the channel.
        const auto opens = cam.peer.received(0x0201);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(body_text(opens[0]),
                  "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n    "
                  "<Channel>1</Channel>\n</Message>\n");
    }
}

TEST_F(LiveAudio, ListenersBeforeTheReplyShareOneOpen) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        // The camera holds its reply to 0x0201 until it is sent the line release, so both
        // listeners open while the first is still unanswered.
        camera_session cam(version, {"--hold", "0x0201"});
        ASSERT_TRUE(cam.start());
        listener_t a, b;
        a.open(cam.session());
        b.open(cam.session());
        ASSERT_TRUE(cam.peer.wait_count("held ", 1));
        ASSERT_TRUE(cam.peer.send_line("release"));
        ASSERT_TRUE(a.opens.wait_size(1));
        ASSERT_TRUE(b.opens.wait_size(1));
        EXPECT_EQ(b.opens.codes()[0], 0);
        EXPECT_EQ(+b.opens.record(0).Sample, 8000);
        // Both listeners were answered from a single request to the device.
        EXPECT_EQ(cam.peer.received(0x0201).size(), 1u);

        // Three audio frames of 160 bytes each, which gives length 176 and type 5.
        ASSERT_TRUE(cam.peer.send_line("audio 3 160"));
        ASSERT_TRUE(a.frames.wait_size(3));
        ASSERT_TRUE(b.frames.wait_size(3));
        for (std::size_t i = 0; i < 3; ++i) {
            const seen_frame fa = a.frames.frames()[i], fb = b.frames.frames()[i];
            // The same record and data addresses for both listeners show each frame is shared, not
            // copied per listener.
            EXPECT_EQ(fa.record_at, fb.record_at);
            EXPECT_EQ(fa.data_at, fb.data_at);
            EXPECT_EQ(+fa.record.source, 4);
            EXPECT_EQ(+fa.record.frame_type, 5);
            EXPECT_EQ(+fa.record.length, 176u);
            // The frame message's status word: the frame type in version 1.
            EXPECT_EQ(fa.code, version == 1 ? 5 : 0);
        }
    }
}

TEST_F(LiveAudio, FrameTypesBySize) {
    // Version 1 only; the frames carry 16 head bytes plus the sent size, and the media after the
    // head is the camera's 0xd5 fill.
    camera_session cam(1);
    ASSERT_TRUE(cam.start());
    listener_t a;
    a.open(cam.session());
    ASSERT_TRUE(a.opens.wait_size(1));
    for (const char* line : {"audio 1 160", "audio 1 320", "audio 1 161", "audio 1 200"})
        ASSERT_TRUE(cam.peer.send_line(line));
    ASSERT_TRUE(a.frames.wait_size(4));
    const auto frames = a.frames.frames();
    const uint32_t lengths[] = {176, 336, 177, 216};
    const uint16_t types[] = {5, 5, 6, 6};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(+frames[i].record.length, lengths[i]);
        EXPECT_EQ(+frames[i].record.frame_type, types[i]);
        EXPECT_EQ(+frames[i].record.channel, 1);
        EXPECT_EQ(frames[i].bytes.substr(16), std::string(lengths[i] - 16, '\xd5'));
    }
}

// B opens after A's answer, so it is answered with no second 0x0201 to the device.
TEST_F(LiveAudio, AListenerJoiningAnAnsweredStreamIsAnsweredAtOnce) {
    camera_session cam(2);
    ASSERT_TRUE(cam.start());
    listener_t a;
    a.open(cam.session());
    ASSERT_TRUE(a.opens.wait_size(1));
    listener_t b;
    b.open(cam.session());
    ASSERT_TRUE(b.opens.wait_size(1));
    EXPECT_EQ(b.opens.codes()[0], 0);
    EXPECT_EQ(+b.opens.record(0).Channel, 1);
    EXPECT_EQ(cam.peer.received(0x0201).size(), 1u);
}

TEST_F(LiveAudio, ARefusalAnswersTheListenersThatCome) {
    // The camera answers 0x0201 with status 7, and a listener coming afterwards gets 7 as well.
    camera_session cam(2, {"--status", "0x0201=7"});
    ASSERT_TRUE(cam.start());
    listener_t a;
    a.open(cam.session());
    ASSERT_TRUE(a.opens.wait_size(1));
    EXPECT_EQ(a.opens.codes()[0], 7);
    listener_t b;
    b.open(cam.session());
    ASSERT_TRUE(b.opens.wait_size(1));
    EXPECT_EQ(b.opens.codes()[0], 7);
}

TEST_F(LiveAudio, StopsAndReopens) {
    camera_session cam(2);
    ASSERT_TRUE(cam.start());
    listener_t a, b;
    a.open(cam.session());
    b.open(cam.session());
    ASSERT_TRUE(b.opens.wait_size(1));
    // A stops while B still listens: the stop is answered with 0 and no close goes to the device.
    a.stop();
    ASSERT_TRUE(a.stops.wait_size(1));
    EXPECT_EQ(a.stops.codes()[0], 0);
    // Gives any stray message time to arrive before checking that none was sent.
    grace();
    EXPECT_TRUE(cam.peer.received(0x0203).empty());  // b still listens
    ASSERT_TRUE(cam.peer.send_line("audio 1"));
    ASSERT_TRUE(b.frames.wait_size(1));
    EXPECT_EQ(a.frames.size(), 0u);

    // The last listener stops, so 0x0203 goes to the device and the shared master's state reads 0.
    b.stop();
    ASSERT_TRUE(b.stops.wait_size(1));
    ASSERT_TRUE(cam.peer.wait_received(0x0203, 1));
    uint32_t state = 99;
    // The state is read through on_strand rather than straight from the test thread.
    cam.on_strand([&] { state = b.command->i_master()->state(); });
    EXPECT_EQ(state, 0u);

    // Wanted again on the placed stream: the device is asked again.
    b.command->request_open();
    // A second 0x0201 to the device, and frames reach B again.
    ASSERT_TRUE(cam.peer.wait_received(0x0201, 2));
    ASSERT_TRUE(cam.peer.send_line("audio 1"));
    ASSERT_TRUE(b.frames.wait_size(2));
}

}  // namespace
