// Talk, pan-tilt-zoom, arming, disarming and the alarm-area query: their
// request bodies as the camera receives them, their answers and failures, and
// the single completion of the one-shot commands.

#include <gtest/gtest.h>

#include "device_proxy/alarm_commands.h"
#include "device_proxy/ptz_command.h"
#include "device_proxy/support/media_fixture.h"
#include "device_proxy/talk_command.h"

namespace {

using namespace session_test;

// Each test starts a session against a simulated camera, drives one command through it and reads
// back what the camera's peer logged under each message code. Results come back through result_log
// or answer_log callbacks as status codes and parsed records. Timeouts are reached by moving the
// shared clock g_now forward rather than by waiting. One test skips the session and feeds replies
// straight into a pan-tilt-zoom command to check which message completes it. After every test, the
// fixture checks that the count of live device commands is back to where it started and that no
// strand is still held.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Commands : public ::testing::Test {
protected:
    // Strands run on two threads here, so callbacks can arrive on a thread other than the test's.
    void SetUp() override { strand_r::set_threads_count(2); }
    void TearDown() override {
        // commands_ was read when the fixture was built, before the test body ran. A command still
        // alive here makes the count differ from it.
        EXPECT_TRUE(commands_back_to(commands_)) << "a command outlived its users";
        EXPECT_TRUE(strands_.back()) << "the session or one of its objects outlived the test";
    }

    // Closes and releases a talk as the call interface does at the end.
    static void end(talk_command_t* talk) {
        EXPECT_TRUE(end_command(talk)) << "the talk stayed held after its close";
    }

    // Members are built in order: the fast timing first, then the strand guard, then the snapshot
    // of live commands.
    timing_scope timing_{fast_timing()};
    strand_count_guard strands_;
    int64_t commands_ = device_commands_alive();
};

TEST_F(Commands, TalkOpensSendsFramesAndCloses) {
    const std::string audio(320, '\x55');
    // The same exchange runs under both protocol versions; only the frame layout on the wire
    // differs.
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        camera_session cam(version);
        ASSERT_TRUE(cam.start());
        result_log opened, closed;
        talk_command_t* talk =
            cam.session()->open_talk(PROTO_TALK_REQ_{0, 1, 8000, 1}, opened.callback());
        ASSERT_TRUE(opened.wait_size(1));
        EXPECT_EQ(opened.codes()[0], 0);
        EXPECT_EQ(talk->talk_state(), talk_command_t::k_open);
        // The first 0x0301 the peer logged carries the open request, and body_text gives its XML.
        const std::string open = body_text(cam.peer.received(0x0301).at(0));
        EXPECT_TRUE(contains(open, "<Channel>0</Channel>")) << open;
        EXPECT_TRUE(contains(open, "<Audio Type=\"1\" Sample=\"8000\" AudioChannel=\"1\" />"))
            << open;

        PROTO_FRAME_DATA_ frame{};
        frame.channel = 0;
        frame.source = 4;
        frame.frame_type = 5;
        frame.time = 1234;
        frame.data = const_cast<char*>(audio.data());
        frame.length = 320;
        talk->request_send(frame);
        // A zero-length frame and a frame with null data go out between two good ones. Only two
        // 0x0302 messages are expected, so neither of these reaches the camera.
        PROTO_FRAME_DATA_ empty = frame;
        empty.length = 0;
        talk->request_send(empty);
        empty = frame;
        empty.data = nullptr;
        talk->request_send(empty);
        talk->request_send(frame);
        ASSERT_TRUE(cam.peer.wait_received(0x0302, 2));

        talk->request_close(closed.callback());
        ASSERT_TRUE(closed.wait_size(1));
        EXPECT_EQ(closed.codes()[0], 0);
        EXPECT_FALSE(talk->alive());
        // This send follows the close, so the count of 0x0302 messages checked after grace() must
        // still be two.
        talk->request_send(frame);  // after the close: not sent
        grace();
        const auto frames = cam.peer.received(0x0302);
        ASSERT_EQ(frames.size(), 2u);
        // Under version 2 each frame is the first 16 bytes of the frame struct followed by the
        // audio: 16 + 320 = 336 bytes. Under version 1 it is the 320 audio bytes alone.
        const std::string head = std::string(reinterpret_cast<const char*>(&frame), 16);
        const std::string want = version == 2 ? head + audio : audio;
        for (const peer_message& m : frames) {
            EXPECT_EQ(m.length, version == 2 ? 336u : 320u);
            std::string bytes;
            // The peer logs bodies as hex text, so two digits at a time become one byte.
            for (std::size_t i = 0; i < m.body_hex.size(); i += 2)
                bytes.push_back(static_cast<char>(std::stoi(m.body_hex.substr(i, 2), nullptr, 16)));
            EXPECT_EQ(bytes, want);
        }
        // The close sends exactly one 0x0303.
        EXPECT_EQ(cam.peer.received(0x0303).size(), 1u);
        end(talk);
    }
}

TEST_F(Commands, TalkRefusedOpenClosesTheCommand) {
    // The peer answers 0x0301 with status 3. The open callback gets 3, and the refused talk is no
    // longer alive. A later close answers k_err_command_closed instead of sending anything.
    camera_session cam(2, {"--status", "0x0301=3"});
    ASSERT_TRUE(cam.start());
    result_log opened, closed;
    talk_command_t* talk =
        cam.session()->open_talk(PROTO_TALK_REQ_{0, 1, 8000, 1}, opened.callback());
    ASSERT_TRUE(opened.wait_size(1));
    EXPECT_EQ(opened.codes()[0], 3);
    EXPECT_FALSE(talk->alive());
    talk->request_close(closed.callback());
    ASSERT_TRUE(closed.wait_size(1));
    EXPECT_EQ(closed.codes()[0], static_cast<int>(k_err_command_closed));
    end(talk);
}

TEST_F(Commands, TalkCloseBeforeItIsPlacedSendsNothing) {
    // This fixture has no camera, so the open stays queued while the login waits for a connection.
    session_fixture f;
    f.configure();
    result_log opened, closed;
    talk_command_t* talk = f.session->open_talk(PROTO_TALK_REQ_{0, 1, 8000, 1}, opened.callback());
    ASSERT_TRUE(f.login.wait_starts(1));  // waiting for a connection
    // Closing before the open is placed answers at once with k_err_command_closed. The command
    // stays alive, because its open is still pending.
    talk->request_close(closed.callback());
    ASSERT_TRUE(closed.wait_size(1));
    EXPECT_EQ(closed.codes()[0], static_cast<int>(k_err_command_closed));
    EXPECT_TRUE(talk->alive());
    // Ending the session is what finally answers the pending open, with the same closed code.
    f.end();  // the waiting open is told the session ended
    ASSERT_TRUE(opened.wait_size(1));
    EXPECT_EQ(opened.codes()[0], static_cast<int>(k_err_command_closed));
    end(talk);
}

TEST_F(Commands, TalkSilentWhileOpenEndsQuietly) {
    camera_session cam(2);
    ASSERT_TRUE(cam.start());
    result_log opened, closed;
    talk_command_t* talk =
        cam.session()->open_talk(PROTO_TALK_REQ_{0, 1, 8000, 1}, opened.callback());
    ASSERT_TRUE(opened.wait_size(1));
    // Fifteen units on the clock with no frame sent ends the open talk by itself. After that, a
    // send and a close put nothing on the wire, and the open callback is not called a second time.
    g_now.store(g_now.load() + 15);
    ASSERT_TRUE(wait_until([&] { return !talk->alive(); }));
    const std::string audio(160, 'a');
    PROTO_FRAME_DATA_ frame{};
    frame.data = const_cast<char*>(audio.data());
    frame.length = 160;
    talk->request_send(frame);
    talk->request_close(closed.callback());
    ASSERT_TRUE(closed.wait_size(1));
    EXPECT_EQ(closed.codes()[0], static_cast<int>(k_err_command_closed));
    grace();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(cam.peer.received(0x0302).empty());
    EXPECT_TRUE(cam.peer.received(0x0303).empty());
    end(talk);
}

TEST_F(Commands, PtzRequestAndAnswer) {
    camera_session cam(1);
    ASSERT_TRUE(cam.start());
    result_log done;
    PROTO_PTZ_REQ_ request{};
    request.Channel = 1;
    request.Dir = 3;
    request.Speed = 5;
    cam.session()->ptz_control(request, done.callback());
    ASSERT_TRUE(done.wait_size(1));
    EXPECT_EQ(done.codes()[0], 0);
    const std::string body = body_text(cam.peer.received(0x0401).at(0));
    // Each field sits on its own line indented four spaces, and Name goes out as an empty element.
    EXPECT_TRUE(contains(body,
                         "<Channel>1</Channel>\n    <Dir>3</Dir>\n    <Speed>5</Speed>\n    "
                         "<Name></Name>"))
        << body;
    // Fire and forget: an empty callback takes the answer nowhere.
    cam.session()->ptz_control(request, bas::callback<void(int)>());
    // The second request still reaches the camera, although nothing receives its answer.
    ASSERT_TRUE(cam.peer.wait_received(0x0401, 2));
}

// The reply handling of the one-shot pan-tilt-zoom command, message by
// message: which statuses are results, which are failures, and that one
// message ends it.
TEST_F(Commands, PtzStatusesAndTheSingleCompletion) {
    using header_t = net::net_port_header_t;
    // Each row is one reply header, followed by the codes the callback should see; an empty list
    // means it is never called.
    struct row {
        const char* what;
        header_t reply;
        std::vector<int> codes;
    };
    // The rows cover five cases. Code 0x80000401 passes on its status up to 0x409000FF. Code
    // 0x80000402 passes on status 0x40900100. Code 0x80000402 with 0x409000FF completes without
    // calling back. A header with code 0 passes on 0x40700001.
    const row rows[] = {
        {"good", {0x80000401, 0, 0, 0}, {0}},
        {"the largest result", {0x80000401, 0, 0x409000FF, 0}, {0x409000FF}},
        {"the smallest failure, whatever the code", {0x80000402, 0, 0x40900100, 0}, {0x40900100}},
        {"a result of another code ends it unanswered", {0x80000402, 0, 0x409000FF, 0}, {}},
        {"a session notice of another family", {0, 0, 0x40700001, 0}, {0x40700001}},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        result_log done;
        auto* c = mem_create_object<ptz_command_t>(PROTO_PTZ_REQ_{}, done.callback());
        const retained<ptz_command_t*> hold(c);
        // Only this first delivery can complete the command. The good reply and the failure that
        // follow find it finished and add no code.
        c->deliver(w.reply, retained<buffer*>());
        c->deliver(header_t{0x80000401, 0, 0, 0}, retained<buffer*>());  // reaches nothing
        c->deliver_failure(0x40900102);
        EXPECT_EQ(done.codes(), w.codes);
        EXPECT_FALSE(c->alive());
        // A count of one left after completion means the command dropped the reference it held on
        // itself.
        EXPECT_EQ(+c->ref_count(), 1);  // only the hold: it gave up its own
    }
}

TEST_F(Commands, ArmAndDisarm) {
    // The peer answers disarming (0x1202) with status 7 and arming with 0, so each callback can be
    // told apart.
    camera_session cam(2, {"--status", "0x1202=7"});
    ASSERT_TRUE(cam.start());
    result_log armed, disarmed;
    cam.session()->set_alarm(3, "x", armed.callback());
    cam.session()->reset_alarm(3, "x", disarmed.callback());
    ASSERT_TRUE(armed.wait_size(1));
    ASSERT_TRUE(disarmed.wait_size(1));
    EXPECT_EQ(armed.codes()[0], 0);
    EXPECT_EQ(disarmed.codes()[0], 7);
    // Arming and disarming send the same body: the area number and the Expand text.
    const std::string want =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n    <AreaID>3</AreaID>\n    "
        "<Expand>x</Expand>\n</Message>\n";
    EXPECT_EQ(body_text(cam.peer.received(0x1201).at(0)), want);
    EXPECT_EQ(body_text(cam.peer.received(0x1202).at(0)), want);
}

TEST_F(Commands, ArmingWithoutAnAnswerTimesOut) {
    // The peer logs arming but never answers it. A null Expand goes out as an empty element, and
    // advancing the clock by 15 yields k_err_command_timeout.
    camera_session cam(2, {"--drop", "0x1201"});
    ASSERT_TRUE(cam.start());
    result_log armed;
    cam.session()->set_alarm(1, nullptr, armed.callback());
    ASSERT_TRUE(cam.peer.wait_received(0x1201, 1));
    EXPECT_TRUE(contains(body_text(cam.peer.received(0x1201)[0]), "<Expand></Expand>"));
    g_now.store(g_now.load() + 15);
    ASSERT_TRUE(armed.wait_size(1));
    EXPECT_EQ(armed.codes()[0], static_cast<int>(k_err_command_timeout));
}

TEST_F(Commands, AreaQuery) {
    // The area answer carries status 9, yet its body is still parsed into the record.
    camera_session cam(1, {"--status", "0x1203=9"});
    ASSERT_TRUE(cam.start());
    answer_log<PROTO_AREA_INFO_RESP_> areas;
    cam.session()->get_area_info(areas.callback());
    ASSERT_TRUE(areas.wait_size(1));
    EXPECT_EQ(areas.codes()[0], 9);  // parsed all the same
    const PROTO_AREA_INFO_RESP_ r = areas.record(0);
    EXPECT_STREQ(r.Sn, "SIM0001");
    EXPECT_EQ(+r.AreaStarted, 1);
    ASSERT_EQ(+r.area_count, 2u);
    EXPECT_EQ(+r.areas[0]->SensorNum, 2u);
    EXPECT_EQ(+r.areas[0]->sensors[1]->SensorID, 12);
    EXPECT_EQ(+r.areas[1]->AreaID, 2);  // nested one level deeper
    // It claims three sensors and describes two: two entries.
    ASSERT_EQ(+r.areas[1]->SensorNum, 2u);
    EXPECT_EQ(+r.areas[1]->sensors[1]->SensorID, 22);
    // The query itself goes out with an empty body.
    EXPECT_EQ(cam.peer.received(0x1203).at(0).length, 0u);
}

}  // namespace
