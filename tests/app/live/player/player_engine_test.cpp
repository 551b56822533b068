// The live player's engine against the SDK double: stream choice, the
// connect attempt with its silent retry and alert, cancellation, closing,
// frames to pictures, and the controls.

#include "app/live/player/player_engine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>

#include "app/live/player/osd_frame.h"
#include "app/live/player/swipe_position.h"
#include "tests/app/live/player/fake_presenter.h"
#include "tests/app/support/screen_fixture.h"
#include "tests/support/packed_value.h"
#include "utility/frame_data.h"

using namespace qv::player;
using qv::player::test::eventually;
using qv::player::test::fake_presenter;
using qv::test::TreeNode;

namespace {

sdk_device_handle fake_device() {
    return static_cast<sdk_device_handle>(qv::test::sdk_double().fake_address());
}

// A gate a hook waits at until the test opens it.
struct gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock l(m);
        cv.wait(l, [&] { return open; });
    }
    void release() {
        {
            std::lock_guard l(m);
            open = true;
        }
        cv.notify_all();
    }
};

class PlayerEngine : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        sdk().set_tree(TreeNode::group(
            0, "root",
            {TreeNode::device(1, "大门", "SN1"), TreeNode::device(2, "仓库", "SN2", false),
             TreeNode::multi_device(
                 3, "录像机", "SN3",
                 {TreeNode::channel(31, "一号", 0, false), TreeNode::channel(32, "二号", 1),
                  TreeNode::channel(33, "三号", 2)})}));
    }
    void TearDown() override {
        if (engine) {
            engine->close();
            // Every background thread of the engine has ended.
            EXPECT_TRUE(eventually([&] { return engine.use_count() == 1; }));
            engine.reset();
        }
        ScreenFixture::TearDown();
    }
    qv::test::SdkDouble& sdk() { return qv::test::sdk_double(); }
    // Lets posted timer requests reach the clock, then moves it on.
    void advance(int ms) {
        QCoreApplication::processEvents();
        clock().advance(std::chrono::milliseconds(ms));
    }
    // A camera of the scripted tree (the double keeps every tree it had).
    QVNodeRef device(int i) { return {nullptr, sdk().node_handle(sdk().devices().at(i))}; }

    std::shared_ptr<player_engine> make(player_environment env = {}) {
        env.all_devices = [this] {
            std::vector<QVNodeRef> nodes;
            for (const TreeNode* n : sdk().devices())
                nodes.push_back({nullptr, sdk().node_handle(n)});
            return nodes;
        };
        engine = player_engine::create(presenter, env);
        return engine;
    }
    // Connects to the first camera and waits until its stream has started.
    void play_first(int64_t rights = 0x3F0) {
        make();
        engine->set_device_actor(rights);
        engine->set_node(device(0));
        set_swipe_position(0);
        engine->connect(0);
        ASSERT_TRUE(eventually([&] { return presenter->has("ptz prompt"); }));
        ASSERT_TRUE(eventually([&] { return engine->has_device_info(); }));
        ASSERT_TRUE(eventually([&] {
            return presenter->has(QString("image %1 play page_button_HD_nor.png")
                                      .arg(int(player_button::switch_stream))) ||
                   presenter->has(QString("image %1 play page_button_SD_nor.png")
                                      .arg(int(player_button::switch_stream)));
        }));
    }

    std::shared_ptr<fake_presenter> presenter = std::make_shared<fake_presenter>();
    std::shared_ptr<player_engine> engine;
};

// Frames named by their device type: I a key frame or a piece of one, P a
// frame coded against the ones before it, D a display frame.
uint16_t frame_type_of(const std::string& name) {
    return name[0] == 'I'   ? k_key_frame_type
           : name[0] == 'D' ? k_osd_frame_type
                            : k_video_frame_type;
}

// The names of the frames the decoder was given, in order; no picture comes
// of them.
struct decoded_frames {
    std::mutex m;
    std::vector<std::string> names;
    // Called first with each frame's name, on the display thread.
    std::function<void(const std::string&)> on_frame;

    void hook(qv::test::SdkDouble& sdk) {
        sdk.hooks.sdk_video_decoder_decode = [this](sdk_decoder_handle, const void* data,
                                                    int length, sdk_yuv_handle* out) {
            const std::string name(static_cast<const char*>(data) + sizeof(_FRAME_INFO),
                                   length - sizeof(_FRAME_INFO));
            if (on_frame) on_frame(name);
            std::lock_guard l(m);
            names.push_back(name);
            *out = nullptr;
            return SDK_OK;
        };
    }
    std::vector<std::string> taken() {
        std::lock_guard l(m);
        return names;
    }
    void clear() {
        std::lock_guard l(m);
        names.clear();
    }
};

void push_named(sdk_stream_handle video, const std::vector<std::string>& frames) {
    for (const std::string& f : frames)
        ASSERT_TRUE(qv::test::sdk_double().push_frame(video, f.data(), f.size(), frame_type_of(f)));
}

}  // namespace

TEST_F(PlayerEngine, NetworkChoosesTheRequestedStream) {
    struct {
        int reach;
        int stream;
        bool label;
    } cases[] = {{2, 1, false}, {1, 2, true}, {0, 2, false}};
    for (auto c : cases) {
        sdk().clear_calls();
        presenter = std::make_shared<fake_presenter>();
        std::atomic<int> requested{-1};
        sdk().hooks.sdk_video_open = [&](sdk_device_handle, const _OPEN_VIDEO_PARAM* p,
                                         sdk_stream_handle* out) {
            requested = p->stream_type;
            *out = static_cast<sdk_stream_handle>(sdk().fake_address());
            return SDK_OK;
        };
        player_environment env;
        env.reachability = [c] { return c.reach; };
        make(env);
        engine->set_node(device(0));
        engine->check_network_status();
        ASSERT_TRUE(
            eventually([&] { return presenter->has(QString("net label %1").arg(c.label)); }));
        engine->connect(0);
        ASSERT_TRUE(eventually([&] { return requested >= 0; }));
        EXPECT_EQ(requested, c.stream) << c.reach;
        engine->close();
        ASSERT_TRUE(eventually([&] { return engine.use_count() == 1; }));
    }
}

TEST_F(PlayerEngine, FirstFailureRetriesSilentlyThenAlertsAndReconnectsOnRequest) {
    sdk().hooks.sdk_device_login_node = [](sdk_node_handle, const _DEVICE_CONNECT_PARAM* p,
                                           sdk_device_handle* out) {
        EXPECT_EQ(qv_test::val(p->auth_type), 0);
        EXPECT_EQ(qv_test::val(p->policy), 4);
        EXPECT_EQ(qv_test::val(p->path_mask), 7);
        *out = nullptr;
        return 0x900103;
    };
    make();
    engine->set_node(device(0));
    engine->connect(0);
    ASSERT_TRUE(eventually([&] { return presenter->has("network alert"); }));
    EXPECT_EQ(sdk().count("sdk_device_login_node"), 2);
    EXPECT_EQ(presenter->count("network alert"), 1);
    for (const QString& e : presenter->events())
        EXPECT_FALSE(e.startsWith("message")) << e.toStdString();

    engine->network_alert_answered(0);  // "重新连接"
    ASSERT_TRUE(eventually([&] { return presenter->count("network alert") == 2; }));
    EXPECT_EQ(sdk().count("sdk_device_login_node"), 4);  // again one silent retry first

    engine->network_alert_answered(1);  // "取消"
    EXPECT_TRUE(presenter->has("leave 1"));
}

TEST_F(PlayerEngine, LeavingDuringLoginStartsNoStreamAndLogsTheSessionOut) {
    gate login_gate;
    sdk_device_handle session = fake_device();
    sdk().hooks.sdk_device_login_node = [&](sdk_node_handle, const _DEVICE_CONNECT_PARAM*,
                                            sdk_device_handle* out) {
        login_gate.wait();
        *out = session;
        return SDK_OK;
    };
    make();
    engine->set_node(device(0));
    engine->connect(0);
    ASSERT_TRUE(sdk().wait_for_call("sdk_device_login_node", 1, std::chrono::seconds(20)));
    engine->go_back();
    ASSERT_TRUE(eventually([&] { return presenter->has("leave 1"); }));
    login_gate.release();
    ASSERT_TRUE(sdk().wait_for_call("sdk_device_logout", 1, std::chrono::seconds(20)));
    EXPECT_TRUE(eventually([&] { return engine.use_count() == 1; }));
    EXPECT_EQ(sdk().count("sdk_video_open"), 0);
    EXPECT_EQ(sdk().count("sdk_device_logout"), 1);
}

TEST_F(PlayerEngine, BackgroundTwiceClosesOnce) {
    play_first();
    engine->stop_for_background();
    engine->stop_for_background();
    ASSERT_TRUE(sdk().wait_for_call("sdk_device_logout", 1, std::chrono::seconds(20)));
    EXPECT_TRUE(eventually([&] { return engine.use_count() == 1; }));
    EXPECT_EQ(sdk().count("sdk_video_close"), 1);
    EXPECT_EQ(sdk().count("sdk_device_logout"), 1);
    EXPECT_EQ(presenter->count("leave 0"), 1);
    // Left for good: nothing connects again.
    engine->connect(0);
    EXPECT_EQ(sdk().count("sdk_device_login_node"), 1);
}

TEST_F(PlayerEngine, LocalNetworkCameraLogsInAsGuestWithItsChannelTitle) {
    make();
    const lan_device_entry entry{"SN9", "192.168.1.9", "8000", "门口", 2, "01前门,02后门"};
    engine->set_lan_entry(entry, {entry});
    engine->check_network_status();
    EXPECT_EQ(engine->code_stream(), 1);
    engine->connect(1);
    EXPECT_TRUE(eventually([&] { return presenter->has("title 后门"); }));
    ASSERT_TRUE(sdk().wait_for_call("sdk_video_start", 1, std::chrono::seconds(20)));
    const auto login = sdk().last("sdk_device_login_lan");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->args.at(0), "192.168.1.9");
    EXPECT_EQ(login->args.at(1), "8000");
    EXPECT_EQ(login->args.at(2), "SN9");
    EXPECT_EQ(login->args.at(3), "guest");
    EXPECT_EQ(login->args.at(4), "");
}

TEST_F(PlayerEngine, FramesAreDecodedAndDrawnAndShortDisplayFramesAreHarmless) {
    play_first();
    sdk_stream_handle video = sdk().last_stream("sdk_video_open");
    ASSERT_NE(video, nullptr);
    std::vector<uint8_t> frame(600, 0x11);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sdk().push_frame(video, frame.data(), frame.size()));
    ASSERT_TRUE(eventually([&] { return presenter->drawn >= 3; }));
    // A display frame too short for its head is still a frame of the stream.
    std::vector<uint8_t> osd(20, 0);
    ASSERT_TRUE(sdk().push_frame(video, osd.data(), osd.size(), 9));
    ASSERT_TRUE(eventually([&] { return sdk().count("sdk_video_decoder_decode") == 4; }));
    // A frame with an error is ignored.
    ASSERT_TRUE(sdk().push_error(video, 0x900104));
    engine->close();
    EXPECT_GE(presenter->erased, 1);
    EXPECT_EQ(sdk().count("sdk_video_decoder_close"), 1);
    EXPECT_EQ(sdk().count("sdk_video_decoder_decode"), 4);
}

// Each connection's decoder is new: the stream is decoded from its first key
// frame on, whatever came before it, and then every frame as it comes, the
// display frames included.
TEST_F(PlayerEngine, EachConnectionDecodesFromItsFirstKeyFrame) {
    decoded_frames decoded;
    decoded.hook(sdk());
    const struct {
        const char* what;
        std::vector<std::string> in, decoded;
    } cases[] = {
        {"joined within a group", {"P1", "P2", "I3", "P4"}, {"I3", "P4"}},
        {"begun at a key frame", {"I1", "P2", "P3"}, {"I1", "P2", "P3"}},
        {"with display frames", {"D1", "P2", "I3", "D4", "P5"}, {"I3", "D4", "P5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        decoded.clear();
        presenter = std::make_shared<fake_presenter>();
        play_first();
        push_named(sdk().last_stream("sdk_video_open"), c.in);
        ASSERT_TRUE(eventually([&] { return decoded.taken().size() >= c.decoded.size(); }));
        engine->close();
        EXPECT_EQ(decoded.taken(), c.decoded);
        ASSERT_TRUE(eventually([&] { return engine.use_count() == 1; }));
    }
}

// A frame the full ring has no room for leaves a hole in the stream: what
// follows it waits for the next key frame. A key frame whose first piece was
// dropped starts nothing; the rest of its pieces go with it.
TEST_F(PlayerEngine, AFrameTheFullRingDropsHoldsTheStreamUntilTheNextKeyFrame) {
    decoded_frames decoded;
    // The display thread holds at the first frame, so the ring fills behind
    // it.
    std::unique_ptr<gate> held;
    std::atomic<bool> holding{false};
    decoded.on_frame = [&](const std::string& name) {
        if (name != "I0") return;
        holding = true;
        held->wait();
    };
    decoded.hook(sdk());
    // The ring holds one record less than it has slots.
    std::vector<std::string> filling{"I0"};
    for (int i = 1; i < k_video_ring_slots; ++i) filling.push_back("P" + std::to_string(i));
    const struct {
        const char* what;
        std::string dropped;  // arrives at the full ring
        std::vector<std::string> then, decoded;
    } cases[] = {
        {"a frame within a group", "Px", {"Py", "I", "P"}, {"I", "P"}},
        {"a key frame in pieces", "Ix", {"Iy", "Pz", "I", "P"}, {"I", "P"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        decoded.clear();
        held = std::make_unique<gate>();
        holding = false;
        presenter = std::make_shared<fake_presenter>();
        play_first();
        const sdk_stream_handle video = sdk().last_stream("sdk_video_open");
        push_named(video, {filling.front()});
        ASSERT_TRUE(eventually([&] { return holding.load(); }));
        push_named(video, {filling.begin() + 1, filling.end()});
        push_named(video, {c.dropped});
        held->release();
        ASSERT_TRUE(eventually([&] { return decoded.taken().size() == filling.size(); }));
        push_named(video, c.then);
        ASSERT_TRUE(eventually(
            [&] { return decoded.taken().size() >= filling.size() + c.decoded.size(); }));
        engine->close();
        const std::vector<std::string> all = decoded.taken();
        EXPECT_EQ(std::vector(all.begin(), all.begin() + filling.size()), filling);
        EXPECT_EQ(std::vector(all.begin() + filling.size(), all.end()), c.decoded);
        ASSERT_TRUE(eventually([&] { return engine.use_count() == 1; }));
    }
}

// The screen shown again over its running stream (a screen of the menu
// closed over it) asks for the stream choice and a connection, as on its
// first appearance: the player goes on with the stream it has, of the kind
// it has, and opens no second one beside it.
TEST_F(PlayerEngine, AppearingAgainWhilePlayingKeepsTheStreamItHas) {
    play_first();
    const int stream = engine->code_stream();
    engine->check_network_status();
    engine->connect(0);
    engine->close();  // after the connect, in the queue's order
    ASSERT_TRUE(eventually([&] { return engine.use_count() == 1; }));
    EXPECT_EQ(engine->code_stream(), stream);
    EXPECT_EQ(sdk().count("sdk_device_login_node"), 1);
    EXPECT_EQ(sdk().count("sdk_video_open"), 1);
    EXPECT_EQ(sdk().count("sdk_video_close"), sdk().count("sdk_video_open"));
}

TEST_F(PlayerEngine, FailedVideoOpenSaysSoAndDisablesTheControls) {
    sdk().hooks.sdk_video_open = [](sdk_device_handle, const _OPEN_VIDEO_PARAM*,
                                    sdk_stream_handle* out) {
        *out = nullptr;
        return SDK_ERR_CREATE;
    };
    make();
    engine->set_node(device(0));
    engine->connect(0);
    ASSERT_TRUE(eventually([&] { return presenter->has("message 打开视频失败"); }));
    EXPECT_TRUE(presenter->has("controls 0"));
    EXPECT_FALSE(presenter->has("network alert"));
}

TEST_F(PlayerEngine, ControlsFollowTheRightsMask) {
    play_first(0x40 | 0x100);  // listen and snapshot only
    auto enabled = [&](player_button b, bool e) {
        return presenter->events().lastIndexOf(QString("enabled %1 %2").arg(int(b)).arg(e)) >
               presenter->events().lastIndexOf(QString("enabled %1 %2").arg(int(b)).arg(!e));
    };
    EXPECT_TRUE(enabled(player_button::listen, true));
    EXPECT_TRUE(enabled(player_button::snapshot, true));
    EXPECT_TRUE(enabled(player_button::speak, false));
    EXPECT_TRUE(enabled(player_button::record, false));
    EXPECT_TRUE(enabled(player_button::defense, false));
    EXPECT_TRUE(enabled(player_button::switch_stream, true));
}

TEST_F(PlayerEngine, CornerTouchSendsBothStepsInOrderOnlyWithRights) {
    std::mutex m;
    std::vector<int> sent;
    sdk().hooks.sdk_device_ptz_control = [&](sdk_device_handle, int, int direction, int) {
        std::lock_guard l(m);
        sent.push_back(direction);
        return SDK_OK;
    };
    play_first(0x10);
    auto sent_now = [&] {
        std::lock_guard l(m);
        return sent;
    };
    engine->touch_directions({2, 1}, false);  // top left
    ASSERT_TRUE(eventually([&] { return sent_now().size() == 2; }));
    engine->touch_directions({3, 4}, false);  // bottom right
    ASSERT_TRUE(eventually([&] { return sent_now().size() == 4; }));
    EXPECT_EQ(sent_now(), (std::vector<int>{2, 1, 3, 4}));
    engine->touch_directions({1}, true);  // zoomed: nothing
    engine->set_device_actor(0x3E0);      // no pan-tilt-zoom right
    engine->touch_directions({1}, false);
    EXPECT_TRUE(eventually([&] { return engine.use_count() == 1; }));
    std::lock_guard l(m);
    EXPECT_EQ(sent.size(), 4u);
}

TEST_F(PlayerEngine, ArmingAndDisarmingShowTheirTexts) {
    play_first();
    engine->defense_pressed();
    ASSERT_TRUE(eventually([&] { return presenter->has("message 布防成功"); }));
    EXPECT_TRUE(engine->armed());
    engine->defense_pressed();
    ASSERT_TRUE(eventually([&] { return presenter->has("message 撤防成功"); }));
    EXPECT_FALSE(engine->armed());
    EXPECT_EQ(sdk().count("sdk_device_arm"), 1);
    EXPECT_EQ(sdk().count("sdk_device_disarm"), 1);
    // A refused arm changes nothing and says nothing.
    sdk().set_result("sdk_device_arm", SDK_ERR_CREATE);
    engine->defense_pressed();
    ASSERT_TRUE(sdk().wait_for_call("sdk_device_arm", 2, std::chrono::seconds(20)));
    EXPECT_TRUE(eventually([&] { return engine.use_count() == 1; }));
    EXPECT_FALSE(engine->armed());
    EXPECT_EQ(presenter->count("message 布防成功"), 1);
}

TEST_F(PlayerEngine, ShortTalkPressOpensNothingAndLongPressTalks) {
    clock();
    play_first();
    engine->speak_pressed();
    advance(500);
    engine->speak_released();
    EXPECT_TRUE(presenter->has("message 对讲时间太短，请按住[说]按钮说话"));
    advance(2000);
    EXPECT_TRUE(eventually([&] { return engine.use_count() == 1; }));
    EXPECT_EQ(sdk().count("sdk_talk_open"), 0);

    std::atomic<int> frame_type{-1};
    sdk().hooks.sdk_talk_send = [&](sdk_stream_handle, const _FRAME_DATA* f) {
        frame_type = f->head.frame_type;
        return SDK_OK;
    };
    engine->speak_pressed();
    advance(1000);
    ASSERT_TRUE(eventually([&] { return presenter->has("speak prompt"); }));
    const auto open = sdk().last("sdk_talk_open");
    ASSERT_TRUE(open);
    std::vector<char> pcm(320, 0);
    engine->on_microphone(pcm.data(), 320);
    EXPECT_EQ(frame_type, 6);
    advance(500);
    engine->speak_released();
    ASSERT_TRUE(sdk().wait_for_call("sdk_talk_close", 1, std::chrono::seconds(20)));
    EXPECT_EQ(sdk().count("sdk_talk_stop"), 1);
}

TEST_F(PlayerEngine, TalkingPausesListeningAndResumesIt) {
    clock();
    play_first();
    engine->listen_pressed();
    ASSERT_TRUE(sdk().wait_for_call("sdk_audio_start", 1, std::chrono::seconds(20)));
    ASSERT_TRUE(eventually([&] { return engine.use_count() == 1 && engine->listening(); }));
    engine->speak_pressed();
    advance(1000);
    ASSERT_TRUE(eventually([&] { return presenter->has("speak prompt"); }));
    EXPECT_FALSE(engine->listening());
    EXPECT_EQ(sdk().count("sdk_audio_close"), 1);
    advance(1000);
    engine->speak_released();
    ASSERT_TRUE(sdk().wait_for_call("sdk_audio_start", 2, std::chrono::seconds(20)));
    EXPECT_TRUE(eventually([&] { return engine->listening(); }));
}

TEST_F(PlayerEngine, RecordingNamesTheFileSafelyAndReportsAFailedOpen) {
    std::string opened;
    sdk().hooks.sdk_local_record_open = [&](const _LOCAL_RECORD_PARAM* p,
                                            sdk_local_record_handle* out) {
        opened = p->file_name;
        *out = nullptr;
        return SDK_ERR_CREATE;
    };
    sdk().set_tree(TreeNode::group(0, "root", {TreeNode::device(1, "../门", "SN1")}));
    player_environment env;
    env.local_video_dir = [this] { return home() + "/LocalVideoFile"; };
    presenter = std::make_shared<fake_presenter>();
    make(env);
    engine->set_device_actor(0x3F0);
    engine->set_node(device(0));
    engine->connect(0);
    ASSERT_TRUE(eventually([&] { return engine->has_device_info(); }));
    engine->record_pressed();
    EXPECT_TRUE(presenter->has("message 开启录像失败"));
    EXPECT_FALSE(engine->recording());
    EXPECT_FALSE(presenter->has(QString("selected %1 1").arg(int(player_button::record))));
    const QString name = QString::fromStdString(opened);
    EXPECT_TRUE(name.startsWith(home() + "/LocalVideoFile/")) << opened;
    EXPECT_TRUE(name.endsWith("__门.qvv")) << opened;
    EXPECT_EQ(name.mid(home().size()).count('/'), 2) << opened;

    // An open that works starts the recording and asks for a key frame.
    sdk().hooks.sdk_local_record_open = nullptr;
    engine->record_pressed();
    EXPECT_TRUE(engine->recording());
    // The key-frame request waits for the camera: it goes off the UI thread.
    EXPECT_TRUE(sdk().wait_for_call("sdk_video_request_iframe", 1, std::chrono::seconds(20)));
    sdk_stream_handle video = sdk().last_stream("sdk_video_open");
    std::vector<uint8_t> frame(100, 1);
    ASSERT_TRUE(sdk().push_frame(video, frame.data(), frame.size()));
    EXPECT_EQ(sdk().count("sdk_local_record_write"), 1);
    engine->record_pressed();
    EXPECT_FALSE(engine->recording());
    EXPECT_EQ(sdk().count("sdk_local_record_close"), 1);
}

TEST_F(PlayerEngine, DeviceInformationIsReadAgainOnTheNextConnection) {
    sdk().set_result("sdk_device_get_info", SDK_ERR_CREATE);
    make();
    engine->set_node(device(0));
    engine->connect(0);
    ASSERT_TRUE(sdk().wait_for_call("sdk_device_get_info", 1, std::chrono::seconds(20)));
    ASSERT_TRUE(eventually([&] { return engine.use_count() == 1; }));
    EXPECT_FALSE(engine->has_device_info());
    engine->listen_pressed();  // does nothing without the information
    EXPECT_FALSE(engine->listening());
    sdk().set_result("sdk_device_get_info", 0);
    sdk().hooks.sdk_device_get_info = nullptr;
    engine->refresh();
    ASSERT_TRUE(eventually([&] { return engine->has_device_info(); }));
}

TEST_F(PlayerEngine, SwipeMovesToTheNextOnlineCameraAndItsChannels) {
    play_first();
    // Devices: 大门 (online), 仓库 (offline), 录像机 (channels 1 and 2 online).
    std::atomic<sdk_node_handle> logged{nullptr};
    sdk().hooks.sdk_device_login_node = [&](sdk_node_handle n, const _DEVICE_CONNECT_PARAM*,
                                            sdk_device_handle* out) {
        logged = n;
        *out = fake_device();
        return SDK_OK;
    };
    engine->swipe(true, false);
    ASSERT_TRUE(eventually([&] { return logged.load() == device(2).node; }));
    EXPECT_EQ(engine->channel(), 1);
    ASSERT_TRUE(eventually([&] { return presenter->has("title 二号"); }));
    logged = nullptr;
    engine->swipe(true, false);
    ASSERT_TRUE(eventually([&] { return logged.load() != nullptr; }));
    EXPECT_EQ(engine->channel(), 2);
    logged = nullptr;
    engine->swipe(true, false);  // past the recorder: wraps to the first camera
    ASSERT_TRUE(eventually([&] { return logged.load() == device(0).node; }));
    EXPECT_EQ(engine->channel(), 0);
    engine->swipe(true, true);  // zoomed: nothing
    EXPECT_EQ(engine->channel(), 0);
}

namespace {

// How the attempt that leaving lands in was started, and how the player is
// left.
enum class attempt_by { silent_retry, swipe, stream_switch, alert_reconnect };
enum class left_by { back, background };

struct leave_case {
    const char* name;
    attempt_by attempt;
    left_by leave;
};

}  // namespace

// Leaving while a new attempt is being started (its title being shown, just
// before it logs in) leaves no stream running and no session logged in, and
// a frame the SDK delivers after the engine's release reaches nothing.
TEST_F(PlayerEngine, LeavingWhileAnAttemptStartsLeavesNothingOpen) {
    const leave_case cases[] = {
        {"silent retry, back", attempt_by::silent_retry, left_by::back},
        {"silent retry, background", attempt_by::silent_retry, left_by::background},
        {"swipe, back", attempt_by::swipe, left_by::back},
        {"swipe, background", attempt_by::swipe, left_by::background},
        {"stream switch, back", attempt_by::stream_switch, left_by::back},
        {"stream switch, background", attempt_by::stream_switch, left_by::background},
        {"alert reconnect, back", attempt_by::alert_reconnect, left_by::back},
        {"alert reconnect, background", attempt_by::alert_reconnect, left_by::background},
    };
    for (const leave_case& c : cases) {
        SCOPED_TRACE(c.name);
        sdk().clear_calls();
        // The first logins fail where the attempt is a retry.
        const int failing = c.attempt == attempt_by::silent_retry      ? 1
                            : c.attempt == attempt_by::alert_reconnect ? 2
                                                                       : 0;
        std::atomic<int> logins{0}, logged_in{0};
        sdk().hooks.sdk_device_login_node = [&](sdk_node_handle, const _DEVICE_CONNECT_PARAM*,
                                                sdk_device_handle* out) {
            if (++logins <= failing) {
                *out = nullptr;
                return 0x900103;
            }
            ++logged_in;
            *out = fake_device();
            return SDK_OK;
        };
        // The title of the attempt after the first `shown` titles waits at
        // the gate.
        presenter = std::make_shared<fake_presenter>();
        gate held;
        std::atomic<bool> reached{false};
        std::atomic<int> shown{0}, armed_after{c.attempt == attempt_by::silent_retry      ? 1
                                               : c.attempt == attempt_by::alert_reconnect ? 2
                                                                                          : -1};
        presenter->on_event = [&](const QString& e) {
            if (!e.startsWith("title ")) return;
            const int n = ++shown;
            if (armed_after >= 0 && n == armed_after + 1) {
                reached = true;
                held.wait();
            }
        };
        make();
        engine->set_device_actor(0x3F0);
        engine->set_node(device(0));
        set_swipe_position(0);
        engine->connect(0);
        switch (c.attempt) {
            case attempt_by::silent_retry:
                break;
            case attempt_by::alert_reconnect:
                ASSERT_TRUE(eventually([&] { return presenter->has("network alert"); }));
                engine->network_alert_answered(0);
                break;
            case attempt_by::swipe:
            case attempt_by::stream_switch:
                ASSERT_TRUE(eventually([&] { return engine->has_device_info(); }));
                armed_after = shown.load();
                if (c.attempt == attempt_by::swipe)
                    engine->swipe(true, false);
                else
                    engine->switch_stream_pressed();
                break;
        }
        ASSERT_TRUE(eventually([&] { return reached.load(); }));
        if (c.leave == left_by::back)
            engine->go_back();
        else
            engine->stop_for_background();
        held.release();
        ASSERT_TRUE(eventually([&] { return engine.use_count() == 1; }));
        EXPECT_FALSE(engine->running());
        EXPECT_EQ(sdk().count("sdk_video_open"), sdk().count("sdk_video_close"));
        EXPECT_EQ(sdk().count("sdk_video_start"), sdk().count("sdk_video_stop"));
        EXPECT_EQ(sdk().count("sdk_device_logout"), logged_in.load());
        // The SDK's threads may still deliver to a stream that was never
        // closed: after the release nothing may be reached through it.
        sdk_stream_handle video = sdk().last_stream("sdk_video_open");
        engine.reset();
        std::vector<uint8_t> frame(100, 1);
        if (video) EXPECT_FALSE(sdk().push_frame(video, frame.data(), frame.size()));
        sdk().hooks.sdk_device_login_node = nullptr;
    }
}

// A listen whose open is still waiting for the camera when the player is
// left: the close that follows stops and closes it.
TEST_F(PlayerEngine, LeavingWhileListeningOpensClosesTheSound) {
    play_first();
    gate opened;
    sdk().hooks.sdk_audio_open = [&](sdk_device_handle, const _OPEN_AUDIO_PARAM*,
                                     _OPEN_AUDIO_RES* res, sdk_stream_handle* out) {
        opened.wait();
        *res = _OPEN_AUDIO_RES{0, 0, 8000, 1};
        *out = static_cast<sdk_stream_handle>(sdk().fake_address());
        return SDK_OK;
    };
    engine->listen_pressed();
    ASSERT_TRUE(sdk().wait_for_call("sdk_audio_open", 1, std::chrono::seconds(20)));
    engine->go_back();
    opened.release();
    ASSERT_TRUE(eventually([&] { return engine.use_count() == 1; }));
    EXPECT_EQ(sdk().count("sdk_audio_start"), sdk().count("sdk_audio_stop"));
    EXPECT_EQ(sdk().count("sdk_audio_close"), 1);
    EXPECT_FALSE(engine->listening());
}

// A camera that stops sending mid-stream: once no picture has come for the
// stall time the loading cover shows, and the next picture hides it.
TEST_F(PlayerEngine, StalledStreamShowsTheCoverUntilTheNextPicture) {
    clock();
    play_first();
    sdk_stream_handle video = sdk().last_stream("sdk_video_open");
    std::vector<uint8_t> frame(200, 1);
    ASSERT_TRUE(sdk().push_frame(video, frame.data(), frame.size()));
    ASSERT_TRUE(eventually([&] { return presenter->drawn >= 1; }));
    const int shown = presenter->count("cover shown");
    const int hidden = presenter->count("cover hidden");
    // Just short of the stall time: the display thread wakes a few times and
    // leaves the picture as it is.
    advance(static_cast<int>(k_stall_cover_after.count()) - 100);
    QThread::msleep(5 * k_display_idle_wait.count());
    EXPECT_EQ(presenter->count("cover shown"), shown);
    advance(100);
    ASSERT_TRUE(eventually([&] { return presenter->count("cover shown") == shown + 1; }));
    EXPECT_EQ(presenter->count("cover hidden"), hidden);
    ASSERT_TRUE(sdk().push_frame(video, frame.data(), frame.size()));
    ASSERT_TRUE(eventually([&] { return presenter->count("cover hidden") == hidden + 1; }));
    EXPECT_EQ(presenter->count("cover shown"), shown + 1);  // once per stall
}
