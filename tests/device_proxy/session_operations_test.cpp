// Every operation the call interface drives, against the simulated camera in
// both protocol versions: the message each one puts on the wire, its
// completion, and a logout after which no command and no strand is left,
// whether the streams were stopped before it or after it.

#include <gtest/gtest.h>

#include <functional>

#include "device_proxy/playback_command.h"
#include "device_proxy/real_time_audio_command.h"
#include "device_proxy/real_time_video_command.h"
#include "device_proxy/support/media_fixture.h"
#include "device_proxy/talk_command.h"

namespace {

using namespace session_test;

// The stream commands a caller holds, and how the call interface ends them.
struct streams_t {
    // Each pointer stays null until start_all fills it. end() closes only the ones that are set,
    // but its stop wait expects all four stops.
    real_time_video_command_t* video = nullptr;
    real_time_audio_command_t* audio = nullptr;
    talk_command_t* talk = nullptr;
    playback_command_t* playback = nullptr;

    // Stop (waited for), close, release.
    void end(bool stop_first) {
        // Video and audio report their stop as unsigned, talk and playback as int. Both callback
        // kinds feed the same log, so four entries mean every stop has come.
        result_log stops;
        if (stop_first) {
            if (video) video->request_close(stops.unsigned_callback());
            if (audio) audio->request_close(stops.unsigned_callback());
            if (talk) talk->request_close(stops.callback());
            if (playback) playback->request_close(stops.callback());
            EXPECT_TRUE(stops.wait_size(4));
        }
        // All four stream commands share this base, so one loop ends them. end_command waits until
        // the test's extra reference is the only one left.
        net::net_port_command_tt<net::net_port_header_t>* all[] = {video, audio, talk, playback};
        for (auto* c : all) {
            if (c) EXPECT_TRUE(end_command(c)) << "a stream stayed held after its close";
        }
        *this = streams_t();
    }
};

// commands_ is taken while the fixture is built, before any command of the test exists, and
// TearDown requires the live count to return to it or below.
class SessionOperations : public ::testing::Test {
protected:
    void SetUp() override { strand_r::set_threads_count(2); }
    void TearDown() override {
        EXPECT_TRUE(commands_back_to(commands_)) << "a command outlived its users";
        EXPECT_TRUE(strands_.back()) << "the session or one of its objects outlived the test";
    }

    // What the operations answer.
    struct answers_t {
        answer_log<PROTO_DEV_INFO_RESP_> info;
        answer_log<PROTO_OPEN_RTV_RESP_> video;
        answer_log<PROTO_OPEN_RTA_RESP_> audio;
        result_log talk, ptz, arm, disarm;
        answer_log<PROTO_AREA_INFO_RESP_> areas;
        answer_log<PROTO_PLAYBACK_QUERY_RESP_> files;
        answer_log<PROTO_PLAYBACK_RESP_> playback;
        frame_sink frames;
    };

    // Starts every operation; each row's wait tells whether it completed
    // with 0.
    struct row {
        const char* operation;
        uint32_t code;
        std::function<bool()> completed;
    };

    // Starts all ten operations back to back without waiting. Each row pairs an operation with the
    // message code the camera must receive and a check that waits for its first answer and
    // requires it to be 0.
    static std::vector<row> start_all(pu_proxy_t* s, streams_t& streams, answers_t& a) {
        PROTO_PTZ_REQ_ ptz{};
        ptz.Channel = 1;
        PROTO_PLAYBACK_QUERY_REQ_ search{};
        PROTO_PLAYBACK_REQ_ play{};
        // This is the same file name the camera is given in camera_args.
        std::strcpy(play.FileName, "a.qvv");

        s->get_device_info(a.info.callback());
        streams.video = s->open_real_time_video(PROTO_OPEN_RTV_REQ_{0, 0, 0}, a.video.callback(),
                                                a.frames.live());
        streams.video->request_open(a.video.callback(), true);
        streams.audio =
            s->open_real_time_audio(PROTO_OPEN_RTA_REQ_{0}, a.audio.callback(), a.frames.live());
        streams.talk = s->open_talk(PROTO_TALK_REQ_{0, 1, 8000, 1}, a.talk.callback());
        s->ptz_control(ptz, a.ptz.callback());
        s->get_area_info(a.areas.callback());
        s->set_alarm(1, "", a.arm.callback());
        s->reset_alarm(1, "", a.disarm.callback());
        s->remote_record_query(search, a.files.callback());
        streams.playback =
            s->open_remote_playback(play, a.playback.callback(), a.frames.playback());

        // The returned check holds a reference to a log inside answers, so answers must outlive
        // the rows. Each test declares it before calling start_all.
        auto ok = [](const auto& log) {
            return [&log] { return log.wait_size(1) && log.codes()[0] == 0; };
        };
        return {
            {"get_device_info", 0x0502, ok(a.info)},
            {"open_real_time_video", 0x0101, ok(a.video)},
            {"open_real_time_audio", 0x0201, ok(a.audio)},
            {"open_talk", 0x0301, ok(a.talk)},
            {"ptz_control", 0x0401, ok(a.ptz)},
            {"get_area_info", 0x1203, ok(a.areas)},
            {"set_alarm", 0x1201, ok(a.arm)},
            {"reset_alarm", 0x1202, ok(a.disarm)},
            {"remote_record_query", 0x0701, ok(a.files)},
            {"open_remote_playback", 0x0702, ok(a.playback)},
        };
    }

    static std::vector<std::string> camera_args() { return {"--recording", "a.qvv:60:3"}; }

    timing_scope timing_{fast_timing()};
    strand_count_guard strands_;
    int64_t commands_ = device_commands_alive();
};

TEST_F(SessionOperations, EveryOperationPutsItsMessageOnTheWireAndCompletes) {
    // Each protocol version gets its own camera and session, and the command count must return to
    // its starting value within each pass.
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        camera_session cam(version, camera_args());
        ASSERT_TRUE(cam.start());
        streams_t streams;
        answers_t answers;
        for (const row& r : start_all(cam.session(), streams, answers)) {
            SCOPED_TRACE(r.operation);
            EXPECT_TRUE(r.completed());
            EXPECT_TRUE(cam.peer.wait_received(static_cast<int>(r.code), 1));
            // Exactly one message per code, so no operation was sent twice.
            EXPECT_EQ(cam.peer.received(static_cast<int>(r.code)).size(), 1u);
        }
        // The one-shot commands have ended themselves; the four streams and
        // the two shared masters remain.
        EXPECT_TRUE(wait_until([&] { return device_commands_alive() == commands_ + 6; }))
            << device_commands_alive() - commands_;
        // Stopping first puts each stream's closing message on the wire: 0x0103, 0x0203, 0x0303
        // and 0x0705.
        streams.end(true);
        EXPECT_TRUE(cam.peer.wait_received(0x0103, 1));
        EXPECT_TRUE(cam.peer.wait_received(0x0203, 1));
        EXPECT_TRUE(cam.peer.wait_received(0x0303, 1));
        EXPECT_TRUE(cam.peer.wait_received(0x0705, 1));
        cam.f.end();
        EXPECT_TRUE(commands_back_to(commands_)) << device_commands_alive() - commands_;
    }
}

// Here the session ends while the four streams are still held, and the camera sees eof. Only then
// are the streams closed and released, without stop requests.
TEST_F(SessionOperations, LogoutBeforeTheStreamsAreLetGo) {
    camera_session cam(2, camera_args());
    ASSERT_TRUE(cam.start());
    streams_t streams;
    answers_t answers;
    for (const row& r : start_all(cam.session(), streams, answers))
        EXPECT_TRUE(r.completed()) << r.operation;
    cam.f.end();
    EXPECT_TRUE(cam.peer.wait_count("eof ", 1));
    // The holders let go after the session has ended.
    streams.end(false);
    EXPECT_TRUE(commands_back_to(commands_)) << device_commands_alive() - commands_;
}

}  // namespace
