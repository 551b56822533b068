// The record search and remote playback against the simulated camera's
// recording list: the search with gaps, its failures, and a playback opened,
// streamed, paused, resumed, ended and stopped.

#include <gtest/gtest.h>

#include "device_proxy/playback_command.h"
#include "device_proxy/record_query_command.h"
#include "device_proxy/support/h264_file.h"
#include "device_proxy/support/media_fixture.h"

namespace {

using namespace session_test;
using header_t = net::net_port_header_t;

// Builds the search for channel 1 over one whole day. Every field not set here stays zero from the
// value-initialisation, which is why the body checked in SearchWithAGap carries an empty
// SearchTime element.
PROTO_PLAYBACK_QUERY_REQ_ search_request() {
    PROTO_PLAYBACK_QUERY_REQ_ r{};
    r.Channel = 1;
    r.RecordType = 2;
    std::strcpy(r.StartTime, "2015-06-01 00:00:00");
    std::strcpy(r.EndTime, "2015-06-01 23:59:59");
    r.SearchMode = 1;
    return r;
}

// Builds a playback of channel 2 starting at play time 30 by default. The playback test finds this
// 30 again in the sent body, and for version 1 finds the 2 again as the channel of every frame.
PROTO_PLAYBACK_REQ_ playback_request(const char* file, int64_t from = 30) {
    PROTO_PLAYBACK_REQ_ r{};
    r.Channel = 2;
    std::strcpy(r.FileName, file);
    r.PlayTime = from;
    r.PlayMode = 1;
    return r;
}

// Each test runs with two strand threads and a fast clock. TearDown then checks two things: the
// number of live device commands must be back to the count taken when the fixture was built, and
// no strand may remain.
class RecordsAndPlayback : public ::testing::Test {
protected:
    void SetUp() override { strand_r::set_threads_count(2); }
    // TearDown runs after the test body's locals are gone, so these checks see whether destroying
    // each camera_session and playback_t released everything they held.
    void TearDown() override {
        EXPECT_TRUE(commands_back_to(commands_)) << "a command outlived its users";
        EXPECT_TRUE(strands_.back()) << "the session or one of its objects outlived the test";
    }

    // Holds one playback command together with logs of its open answer, frames, stops, pauses and
    // resumes. The tests declare it after their camera_session, so it is destroyed first and ends
    // its command while the session still exists.
    struct playback_t {
        playback_command_t* command = nullptr;
        answer_log<PROTO_PLAYBACK_RESP_> opens;
        frame_sink frames;
        result_log stops, pauses, resumes;

        // The opens log takes the open answer and the frames sink takes the streamed frames. The
        // command pointer returned by the session is kept so the test can make requests on it and
        // end it.
        void open(pu_proxy_t* session, const PROTO_PLAYBACK_REQ_& request) {
            command = session->open_remote_playback(request, opens.callback(), frames.playback());
        }
        // A playback_t that was never opened has a null command, and its destructor then checks
        // nothing.
        ~playback_t() {
            if (!command) return;
            EXPECT_TRUE(end_command(command)) << "the playback stayed held after its close";
        }
    };

    // Three recordings on the simulated camera. Opening a.qvv is later expected to report a
    // ContinuousTime of 1800.
    std::vector<std::string> recordings() const {
        return {"--recording", "a.qvv:1800:5", "--recording",
                "b.qvv:60:3",  "--recording",  "c.qvv:90:3"};
    }

    // Members are built in declaration order, so commands_ reads the live count after the timing
    // and strand guards exist and before any test body creates a command.
    timing_scope timing_{fast_timing()};
    strand_count_guard strands_;
    int64_t commands_ = device_commands_alive();
};

TEST_F(RecordsAndPlayback, SearchWithAGap) {
    std::vector<std::string> args = recordings();
    // FileInfo elements are numbered from 1. Skipping 2 therefore blanks files[1], while files[2]
    // still holds c.qvv and TotalCount stays 3.
    args.insert(args.end(), {"--record-skip", "2"});
    camera_session cam(2, args);
    ASSERT_TRUE(cam.start());
    answer_log<PROTO_PLAYBACK_QUERY_RESP_> found;
    cam.session()->remote_record_query(search_request(), found.callback());
    // The answer arrives on a strand thread, so the test blocks until the callback has fired once
    // before it reads the log.
    ASSERT_TRUE(found.wait_size(1));
    EXPECT_EQ(found.codes()[0], 0);
    const PROTO_PLAYBACK_QUERY_RESP_ r = found.record(0);
    // The unary plus yields a prvalue, so EXPECT_EQ binds no reference into the record and prints
    // small integer fields as numbers.
    ASSERT_EQ(+r.TotalCount, 3u);
    EXPECT_STREQ(r.files[0]->FileName, "a.qvv");
    EXPECT_EQ(+r.files[0]->RecordType, 1);
    // This time comes from the camera's recording list, not from the request, whose window began
    // at 00:00:00.
    EXPECT_STREQ(r.files[0]->StartTime, "2015-06-01 08:00:00");
    EXPECT_EQ(+r.files[1]->FileName[0], 0);  // FileInfo2 left out: an empty entry
    EXPECT_STREQ(r.files[2]->FileName, "c.qvv");
    EXPECT_STREQ(r.MonReasult, "ok");
    // The body must match byte for byte, including the four-space indentation and the trailing
    // newline.
    EXPECT_EQ(body_text(cam.peer.received(0x0701).at(0)),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n    <Channel>1</Channel>\n"
              "    <RecordType>2</RecordType>\n    <StartTime>2015-06-01 00:00:00</StartTime>\n"
              "    <EndTime>2015-06-01 23:59:59</EndTime>\n    <SearchMode>1</SearchMode>\n"
              "    <SearchTime></SearchTime>\n</Message>\n");
}

// Each row starts its own camera. A device status of 1 comes back unchanged as code 1. A dropped
// query fails only once the clock moves. An empty reply is a success. In every row the result has
// no files.
TEST_F(RecordsAndPlayback, SearchFailures) {
    struct row {
        std::vector<std::string> args;
        bool advance_clock;
        int code;
    };
    const row rows[] = {
        {{"--status", "0x0701=1"}, false, 1},
        {{"--drop", "0x0701"}, true, static_cast<int>(k_err_command_timeout)},
        {{"--empty-reply", "0x0701"}, false, 0},  // success without files
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.args[0] + " " + w.args[1]);
        camera_session cam(1, w.args);
        ASSERT_TRUE(cam.start());
        answer_log<PROTO_PLAYBACK_QUERY_RESP_> found;
        cam.session()->remote_record_query(search_request(), found.callback());
        // The test waits until the camera has the query before it moves the clock, so the 15
        // seconds added next count from a command that has been sent.
        ASSERT_TRUE(cam.peer.wait_received(0x0701, 1));
        // The jump is exactly 15, the silence limit after which a placed command fails.
        if (w.advance_clock) g_now.store(g_now.load() + 15);
        ASSERT_TRUE(found.wait_size(1));
        EXPECT_EQ(found.codes()[0], w.code);
        EXPECT_EQ(+found.record(0).TotalCount, 0u);
        EXPECT_EQ(+found.record(0).files, nullptr);
    }
}

// The command is driven without a session. A reply carrying the playback code arrives first and
// ends the search with k_err_unexpected_reply. The matching search reply that follows reaches no
// callback.
TEST_F(RecordsAndPlayback, AReplyOfAnotherCodeStillAnswersTheSearch) {
    answer_log<PROTO_PLAYBACK_QUERY_RESP_> found;
    auto* c = mem_create_object<record_query_commant_t>(search_request(), found.callback());
    // The hold keeps the closed command readable. A ref_count of 1 afterwards means only this hold
    // still references it.
    const retained<record_query_commant_t*> hold(c);
    // An empty retained buffer stands for a reply without a body.
    c->deliver(header_t{0x80000702, 0, 0, 0}, retained<buffer*>());
    c->deliver(header_t{0x80000701, 0, 0, 0}, retained<buffer*>());  // too late
    EXPECT_EQ(found.codes(), std::vector<int>{static_cast<int>(k_err_unexpected_reply)});
    EXPECT_FALSE(c->alive());
    EXPECT_EQ(+c->ref_count(), 1);
}

TEST_F(RecordsAndPlayback, PlaybackFromOpenToTheEndOfTheFile) {
    h264_file clip;
    ASSERT_TRUE(clip.make(6, 3)) << "no libx264 encoder";
    // The same run is made for both protocol versions. Each iteration builds its own camera and
    // playback, and both are destroyed at the end of the iteration.
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        std::vector<std::string> args = recordings();
        args.insert(args.end(), {"--video-file", clip.path()});
        camera_session cam(version, args);
        ASSERT_TRUE(cam.start());
        playback_t p;
        p.open(cam.session(), playback_request("a.qvv"));
        ASSERT_TRUE(p.opens.wait_size(1));
        EXPECT_EQ(p.opens.codes()[0], 0);
        const PROTO_PLAYBACK_RESP_ r = p.opens.record(0);
        EXPECT_EQ(+r.VideoFormat, 1);
        EXPECT_EQ(+r.Fps, 25);
        EXPECT_EQ(+r.Weight, 704);
        EXPECT_EQ(+r.Height, 576);
        EXPECT_EQ(+r.AudioFormat, 2);
        EXPECT_EQ(+r.AudioChannel, 1);
        EXPECT_EQ(+r.Sample, 8000);
        EXPECT_EQ(+r.ContinuousTime, 1800);
        EXPECT_EQ(+r.Basetime, 0);
        // StartTime, EndTime, Key and FrameType are absent from playback_request, so they go out
        // as 0 or empty.
        const std::string body = body_text(cam.peer.received(0x0702).at(0));
        EXPECT_NE(body.find("<FileName>a.qvv</FileName>\n    <PlayTime>30</PlayTime>\n    "
                            "<PlayMode>1</PlayMode>\n    <StartTime>0</StartTime>\n    "
                            "<EndTime>0</EndTime>\n    <Key></Key>\n    "
                            "<FrameType>0</FrameType>"),
                  std::string::npos)
            << body;

        ASSERT_TRUE(cam.peer.send_line("playback 2"));
        ASSERT_TRUE(p.frames.wait_size(2));
        for (std::size_t i = 0; i < 2; ++i) {
            // Only the first frame is expected to have frame_type 1.
            const seen_frame f = p.frames.frames()[i];
            EXPECT_EQ(f.code, 0);
            EXPECT_EQ(+f.record.source, 3);
            EXPECT_EQ(+f.record.stream_type, 1);
            EXPECT_EQ(+f.record.frame_type, i == 0 ? 1 : 0);
            // Only version 1 frames are checked for channel 2, taken from the request.
            if (version == 1) {
                EXPECT_EQ(+f.record.channel, 2);  // the command's
            }
            // Each frame starts with a 16-byte head; after it come exactly the clip's encoded
            // picture bytes.
            EXPECT_EQ(f.bytes.substr(16), clip.pictures()[i]);
        }

        // While the playback is paused, the next two frames are not delivered. The test waits for
        // the camera to log them as held, then resumes.
        p.command->request_pause(p.pauses.callback());
        ASSERT_TRUE(p.pauses.wait_size(1));
        EXPECT_EQ(p.pauses.codes()[0], 0);
        ASSERT_TRUE(cam.peer.send_line("playback 2"));
        ASSERT_TRUE(cam.peer.wait_count("playback-held ", 1));
        p.command->request_resume(p.resumes.callback());
        ASSERT_TRUE(p.resumes.wait_size(1));
        EXPECT_EQ(p.resumes.codes()[0], 0);

        // The rest of the file, then its end: an all-zero frame.
        ASSERT_TRUE(cam.peer.send_line("playback 10"));
        // Six frames in all, the sixth being the end of the file. It is a real record, not a null
        // one, with zero length, no data and code 0.
        ASSERT_TRUE(p.frames.wait_size(6));
        const seen_frame end = p.frames.frames()[5];
        EXPECT_FALSE(end.null_record);
        EXPECT_EQ(+end.record.length, 0u);
        EXPECT_EQ(end.data_at, nullptr);
        EXPECT_EQ(end.code, 0);
        EXPECT_TRUE(p.command->alive());  // the caller ends it

        // The stop is answered at once, before the device's reply.
        p.command->request_close(p.stops.callback());
        // No wait is made: the stop callback has already fired inside request_close.
        ASSERT_EQ(p.stops.codes(), std::vector<int>{0});
        ASSERT_TRUE(cam.peer.wait_received(0x0705, 1));
        // After the camera receives the stop and some grace time passes, there is still one stop
        // answer, so the device's reply to the stop reaches no callback.
        grace();
        EXPECT_EQ(p.stops.size(), 1u);
        EXPECT_EQ(p.command->pending_step(), playback_command_t::k_step_stop);
    }
}

TEST_F(RecordsAndPlayback, AnUnknownFileIsAnsweredWithTheDevicesCode) {
    camera_session cam(2, recordings());
    ASSERT_TRUE(cam.start());
    playback_t p;
    p.open(cam.session(), playback_request("missing.qvv"));
    ASSERT_TRUE(p.opens.wait_size(1));
    // The device's code 5 reaches the open callback unchanged, together with a zeroed record.
    EXPECT_EQ(p.opens.codes()[0], 5);
    EXPECT_EQ(+p.opens.record(0).Fps, 0);
}

TEST_F(RecordsAndPlayback, AFailureWhilePausingGoesToThePause) {
    camera_session cam(2, {"--recording", "a.qvv:10:3", "--drop", "0x0707"});
    ASSERT_TRUE(cam.start());
    playback_t p;
    p.open(cam.session(), playback_request("a.qvv"));
    ASSERT_TRUE(p.opens.wait_size(1));
    p.command->request_pause(p.pauses.callback());
    ASSERT_TRUE(cam.peer.wait_received(0x0707, 1));
    // The first 15-second jump fails the pending pause and returns the command to streaming. Only
    // a second jump brings a time-out to the frame sink, as a null record.
    EXPECT_EQ(p.command->pending_step(), playback_command_t::k_step_pause);
    g_now.store(g_now.load() + 15);
    ASSERT_TRUE(p.pauses.wait_size(1));
    EXPECT_EQ(p.pauses.codes()[0], static_cast<int>(k_err_command_timeout));
    EXPECT_EQ(p.command->pending_step(), playback_command_t::k_step_streaming);
    // Streaming again: the next failure goes to the frames.
    g_now.store(g_now.load() + 15);
    ASSERT_TRUE(p.frames.wait_size(1));
    EXPECT_TRUE(p.frames.frames()[0].null_record);
    EXPECT_EQ(p.frames.frames()[0].code, static_cast<int>(k_err_command_timeout));
}

TEST_F(RecordsAndPlayback, RequestsOnAClosedPlaybackAreRefused) {
    camera_session cam(1, recordings());
    ASSERT_TRUE(cam.start());
    playback_t p;
    p.open(cam.session(), playback_request("b.qvv"));
    ASSERT_TRUE(p.opens.wait_size(1));
    // close() makes every later request answer k_err_command_closed at once. The grace time and
    // the empty received lists show that nothing is sent to the camera.
    p.command->close();
    p.command->request_pause(p.pauses.callback());
    p.command->request_resume(p.resumes.callback());
    p.command->request_close(p.stops.callback());
    const std::vector<int> refused{static_cast<int>(k_err_command_closed)};
    EXPECT_EQ(p.pauses.codes(), refused);
    EXPECT_EQ(p.resumes.codes(), refused);
    EXPECT_EQ(p.stops.codes(), refused);
    grace();
    EXPECT_TRUE(cam.peer.received(0x0707).empty());
    EXPECT_TRUE(cam.peer.received(0x0705).empty());
}

// Replies the playback routes by code, message by message.
TEST_F(RecordsAndPlayback, PlaybackReplyRouting) {
    // Commands are built directly, with no session. The header's third field carries the status,
    // and its fourth field decides the frame layout: with 3 an empty frame has length 0, with 0 it
    // is the 16-byte head alone.
    playback_t p;
    p.command = mem_create_object<playback_command_t>(playback_request("a.qvv"), p.opens.callback(),
                                                      p.frames.playback());
    playback_command_t* c = p.command;
    // A nonzero status on the open reply goes to the open callback as it stands, and the command
    // closes.
    c->deliver(header_t{0x80000702, 0, 0x40900102, 0}, retained<buffer*>());
    EXPECT_EQ(p.opens.codes(), std::vector<int>{0x40900102});
    EXPECT_FALSE(c->alive());  // failed while opening: closed

    playback_t q;
    q.command = mem_create_object<playback_command_t>(playback_request("a.qvv"), q.opens.callback(),
                                                      q.frames.playback());
    c = q.command;
    c->deliver(header_t{0x80000702, 0, 0, 3}, retained<buffer*>());
    EXPECT_EQ(q.opens.codes(), std::vector<int>{0});  // no body: a zero record
    c->deliver(header_t{0x80000702, 0, 0, 3}, retained<buffer*>());
    EXPECT_EQ(q.opens.size(), 1u);  // a repeated open reply reaches nobody
    // None of these three reply codes adds a frame. The frame count is still only the two from
    // 0x0703 and 0x0704 afterwards.
    for (uint32_t code : {0x0706u, 0x070Au, 0x070Fu})
        c->deliver(header_t{0x80000000 | code, 0, 0, 3}, retained<buffer*>());
    c->deliver(header_t{0x0703, 0, 0, 3}, retained<buffer*>());  // v2, empty
    c->deliver(header_t{0x0704, 0, 0, 3}, retained<buffer*>());
    ASSERT_EQ(q.frames.size(), 2u);
    EXPECT_EQ(+q.frames.frames()[0].record.length, 0u);
    EXPECT_EQ(+q.frames.frames()[1].record.length, 0u);
    c->deliver(header_t{0x0703, 0, 0, 0}, retained<buffer*>());  // v1, empty: the head alone
    ASSERT_EQ(q.frames.size(), 3u);
    EXPECT_EQ(+q.frames.frames()[2].record.length, 16u);
    EXPECT_EQ(+q.frames.frames()[2].record.source, 3);
    EXPECT_EQ(c->pending_step(), playback_command_t::k_step_streaming);
    EXPECT_TRUE(c->alive());
    c->deliver(header_t{0x80000703, 0, 5, 3}, retained<buffer*>());  // a result, not a failure
    EXPECT_EQ(q.frames.size(), 4u);
}

}  // namespace
