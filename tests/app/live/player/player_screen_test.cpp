// The live-video screen under X with the SDK double: the picture drawn by
// the GL view, the controls, the touch grid, leaving and the network alert.

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTouchEvent>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "app/live/patrolcapture/QVShopRoundCapture.h"
#include "app/live/player/PaintingView.h"
#include "app/live/player/QVPlayerViewController.h"
#include "app/live/player/player_engine.h"
#include "app/platform/app_paths.h"
#include "app/platform/screen.h"
#include "app/platform/yuv_gl_view.h"
#include "tests/app/support/null_alsa_sound.h"
#include "tests/app/support/process_threads.h"
#include "tests/app/support/screen_fixture.h"

using namespace qv::player;
using qv::test::TreeNode;

namespace {

class PlayerScreen : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        sdk().set_tree(TreeNode::group(0, "root", {TreeNode::device(1, "大门", "SN1")}));
    }
    qv::test::SdkDouble& sdk() { return qv::test::sdk_double(); }

    // A root screen with the player pushed on it.
    QVPlayerViewController* open_player(int64_t rights = 0x3F0) {
        show(new qv::plat::Screen, {900, 560});
        auto* player = new QVPlayerViewController;
        player->setDeviceActor(rights);
        player->setMynode({nullptr, sdk().node_handle(sdk().devices().at(0))});
        player->setChannelID(0);
        player->setDevCurindex(0);
        nav()->push(player, false);
        return player;
    }
    bool started(QVPlayerViewController* p) {
        return wait_until([&] {
            auto* cover = find<QWidget>("coverView");
            return p->engine().running() && (cover == nullptr || !cover->isVisible()) &&
                   find<QPushButton>("btnSwitchStream") &&
                   find<QPushButton>("btnSwitchStream")->isEnabled();
        });
    }
    void push_frames(int n) {
        sdk_stream_handle video = sdk().last_stream("sdk_video_open");
        std::vector<uint8_t> frame(200, 1);
        for (int i = 0; i < n; ++i) sdk().push_frame(video, frame.data(), frame.size());
    }
    // The UI thread runs its events for ms, as an idle window does.
    void idle_for(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QTest::qWait(50);
    }
    void finish(QVPlayerViewController* p) {
        std::weak_ptr<player_engine> engine = p->engine().shared_from_this();
        nav()->pop(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(wait_until([&] { return engine.expired(); }));
    }
};

// Frames at a camera's pace from a thread of their own, as the SDK delivers
// them, for as long as the pump lives. A stream that stops for
// k_stall_cover_after brings the player's cover back over the picture, and a
// loaded machine can take that long between the last of a few pushed frames
// and a screenshot; a camera that keeps sending keeps the picture up.
class frame_pump {
public:
    frame_pump(qv::test::SdkDouble& sdk, sdk_stream_handle video)
        : thread_([this, &sdk, video] {
              const std::vector<uint8_t> frame(200, 1);
              while (!stop_) {
                  sdk.push_frame(video, frame.data(), frame.size());
                  std::this_thread::sleep_for(k_period);
              }
          }) {}
    ~frame_pump() {
        stop_ = true;
        thread_.join();
    }
    frame_pump(const frame_pump&) = delete;
    frame_pump& operator=(const frame_pump&) = delete;

private:
    // Ten pictures a second: a camera at its lowest rate.
    static constexpr std::chrono::milliseconds k_period{100};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Ticks on the UI thread and keeps the largest gap between two ticks, on
// the test's own clock, with the step the test was at when it ended.
class ui_watchdog {
public:
    ui_watchdog() {
        last_ = std::chrono::steady_clock::now();
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(10);
    }
    // Ticks once more, so a step that held the UI thread is counted.
    void step(const char* name) {
        tick();
        step_ = name;
    }
    std::chrono::milliseconds largest_gap() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(largest_);
    }
    const char* largest_step() const { return largest_step_; }

private:
    void tick() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ > largest_) {
            largest_ = now - last_;
            largest_step_ = step_;
        }
        last_ = now;
    }
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::duration largest_{0};
    const char* step_ = "start";
    const char* largest_step_ = "";
};

}  // namespace

// A live view with its sound on, left with the back button: every thread it
// started ends, and what remains of the process sleeps as it did before.
// First in this file: a thread that an earlier test's sound left running
// for the process's life would already be counted before.
TEST_F(PlayerScreen, LeavingGivesBackEveryThreadAndNothingKeepsWakingUp) {
    // Sound through ALSA, whose SDL driver watches for devices on a thread
    // of its own while its subsystem runs.
    qv::test::NullAlsaSound sound(home());
    // The GL driver's threads (Mesa's software renderer starts a pool with
    // the first context of a display) belong to the display and stay for its
    // life: a first view brings them up before the count.
    {
        qv::plat::YuvGlView gl;
        gl.resize(64, 64);
        gl.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gl));
        (void)gl.grabFramebuffer();
    }
    // What sleeps and what wakes while the window is idle: one window to
    // settle after that first view, then one to look.
    idle_for(qv::test::k_idle_window_ms);
    const auto before = qv::test::process_threads();
    idle_for(qv::test::k_idle_window_ms);
    const auto woke_before = qv::test::threads_that_woke(before, qv::test::process_threads());

    auto* p = open_player();
    ASSERT_TRUE(started(p));
    std::optional<frame_pump> pump(std::in_place, sdk(), sdk().last_stream("sdk_video_open"));
    ASSERT_TRUE(click("btnListen"));
    ASSERT_TRUE(wait_until(
        [&] { return p->engine().listening() && find<QPushButton>("btnGoBack")->isEnabled(); }));
    std::weak_ptr<player_engine> engine = p->engine().shared_from_this();
    ASSERT_TRUE(click("btnGoBack"));
    pump.reset();  // the test's own camera
    ASSERT_TRUE(wait_until([&] { return nav()->stack().size() == 1; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(wait_until([&] { return engine.expired(); }));

    const std::set<pid_t> ids = qv::test::thread_ids(before);
    QString left;
    EXPECT_TRUE(wait_until(
        [&] {
            left = qv::test::threads_not_in(qv::test::process_threads(), ids);
            return left.isEmpty();
        },
        qv::test::k_threads_back_ms))
        << "still running after the live view was left: " << left.toStdString();
    // A poll wakes in every window; the repaint after leaving settles.
    std::map<pid_t, QString> woke;
    EXPECT_TRUE(wait_until(
        [&] {
            const auto from = qv::test::process_threads();
            idle_for(qv::test::k_idle_window_ms);
            woke = qv::test::threads_that_woke(from, qv::test::process_threads());
            std::erase_if(woke, [&](const auto& t) { return woke_before.count(t.first) != 0; });
            return woke.empty();
        },
        qv::test::k_threads_back_ms))
        << qv::test::thread_names(woke).toStdString()
        << " kept waking after the live view was left";
}

TEST_F(PlayerScreen, ShowsTheDecodedPictureWithTitleAndControls) {
    auto* p = open_player();
    ASSERT_TRUE(started(p));
    EXPECT_EQ(text("labelTitel"), QStringLiteral("大门"));
    std::optional<frame_pump> camera(std::in_place, sdk(), sdk().last_stream("sdk_video_open"));
    ASSERT_TRUE(wait_until([&] { return p->paintView()->pictures() >= 3; }));
    QCoreApplication::processEvents();
    const QImage shot =
        screenshot(home() + "/player.png").toImage().convertToFormat(QImage::Format_RGB32);
    // The double's picture is mid grey (Y = U = V = 0x80).
    const QRgb centre = shot.pixel(shot.width() / 2, shot.height() / 2 + 40);
    EXPECT_NEAR(qRed(centre), 128, 12);
    EXPECT_NEAR(qGreen(centre), 128, 12);
    EXPECT_NEAR(qBlue(centre), 128, 12);
    for (const char* b :
         {"btnListen", "btnSpeak", "btnRecord", "btnSnapshot", "btnDefense", "btnSwitchStream"})
        EXPECT_TRUE(find<QPushButton>(b)->isEnabled()) << b;
    camera.reset();
    finish(p);
}

TEST_F(PlayerScreen, TouchingTheGridSteersTheCameraAndTwoFingersDoNothing) {
    std::mutex m;
    std::vector<int> sent;
    sdk().hooks.sdk_device_ptz_control = [&](sdk_device_handle, int, int direction, int) {
        std::lock_guard l(m);
        sent.push_back(direction);
        return SDK_OK;
    };
    auto* p = open_player(0x10);
    ASSERT_TRUE(started(p));
    PaintingView* view = p->paintView();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 5, 5));  // top right
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard l(m);
        return sent.size() == 2;
    }));
    {
        std::lock_guard l(m);
        EXPECT_EQ(sent, (std::vector<int>{4, 1}));
    }
    // The centre toggles the control bars.
    EXPECT_FALSE(p->controlBarHidden());
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    EXPECT_TRUE(p->controlBarHidden());
    EXPECT_FALSE(p->findChild<QWidget*>("menuViewUp")->isVisible());
    // Two fingers lifted together report nothing.
    std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    QTest::touchEvent(view, touch.get()).press(0, QPoint(5, 5)).press(1, QPoint(20, 20));
    QTest::touchEvent(view, touch.get()).release(0, QPoint(5, 5)).release(1, QPoint(20, 20));
    QCoreApplication::processEvents();
    EXPECT_TRUE(p->controlBarHidden());
    // While zoomed the picture does not steer, and its middle still shows
    // and hides the bars: clicks in the window on what it shows of the
    // enlarged picture (the bars hidden first, as they cover its corners).
    p->setZoomScale(2.0);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
    QWidget* area = view->parentWidget();
    const QRect shown(area->mapTo(view->window(), QPoint()), area->size());
    const struct {
        const char* what;
        QPoint at;
        bool bars_hidden_after;
    } zoomed_clicks[] = {
        {"middle", shown.center(), false},
        {"middle again", shown.center(), true},
        {"top left", shown.topLeft() + QPoint(5, 5), true},
        {"top right", shown.topRight() + QPoint(-5, 5), true},
        {"left", QPoint(shown.left() + 5, shown.center().y()), true},
    };
    for (const auto& c : zoomed_clicks) {
        QTest::mouseClick(view->window()->windowHandle(), Qt::LeftButton, {}, c.at);
        EXPECT_EQ(p->controlBarHidden(), c.bars_hidden_after) << c.what;
        EXPECT_EQ(p->findChild<QWidget*>("menuViewUp")->isVisible(), !c.bars_hidden_after)
            << c.what;
    }
    p->setZoomScale(1.0);
    finish(p);
    std::lock_guard l(m);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(PlayerScreen, BackLeavesAndClosesEverything) {
    auto* p = open_player();
    ASSERT_TRUE(started(p));
    std::weak_ptr<player_engine> engine = p->engine().shared_from_this();
    ASSERT_TRUE(click("btnGoBack"));
    ASSERT_TRUE(wait_until([&] { return nav()->stack().size() == 1; }));
    ASSERT_TRUE(sdk().wait_for_call("sdk_device_logout", 1, std::chrono::seconds(20)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(wait_until([&] { return engine.expired(); }));
    EXPECT_EQ(sdk().count("sdk_video_close"), 1);
}

TEST_F(PlayerScreen, NetworkAlertOffersReconnectAndCancelLeaves) {
    sdk().hooks.sdk_device_login_node = [](sdk_node_handle, const _DEVICE_CONNECT_PARAM*,
                                           sdk_device_handle* out) {
        *out = nullptr;
        return 0x900103;
    };
    auto* p = open_player();
    std::weak_ptr<player_engine> engine = p->engine().shared_from_this();
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("QVAlertView") != nullptr; }));
    EXPECT_EQ(text("AlertTitel"), QStringLiteral("网络异常!"));
    EXPECT_EQ(text("btnOk"), QStringLiteral("重新连接"));
    EXPECT_EQ(sdk().count("sdk_device_login_node"), 2);
    screenshot(home() + "/alert.png");
    ASSERT_TRUE(click("btnCancel"));  // 取消
    ASSERT_TRUE(wait_until([&] { return nav()->stack().size() == 1; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(wait_until([&] { return engine.expired(); }));
}

TEST_F(PlayerScreen, SnapshotLandsInTheAlbum) {
    // The double's bitmap: 16 x 16 pixels, rows top-down.
    static QV_BITMAPINFOHEADER_EX header{};
    header.biSize = 40;
    header.biWidth = 16;
    header.biHeight = -16;
    header.biBitCount = 32;
    sdk().hooks.sdk_bitmap_get_info_header = [](sdk_bitmap_handle, void** out) {
        *out = &header;
        return SDK_OK;
    };
    auto* p = open_player();
    ASSERT_TRUE(started(p));
    ASSERT_TRUE(click_when_ready("btnSnapshot"));
    push_frames(1);
    ASSERT_TRUE(wait_until(
        [&] { return !QDir(qv::plat::album_dir()).entryList({"*.png"}, QDir::Files).isEmpty(); }));
    const QString file = QDir(qv::plat::album_dir()).entryList({"*.png"}, QDir::Files).first();
    EXPECT_EQ(QImage(qv::plat::album_dir() + "/" + file).size(), QSize(16, 16));
    EXPECT_TRUE(wait_until([&] { return find<QWidget>("toast") != nullptr; }));
    finish(p);
}

// Every call of the SDK waits seconds for the camera, while the user talks
// (pressing again while the talk opens), starts a recording, asks for the
// connection type, arms and steers, and leaves: the window keeps answering.
// Only the recording file's open and close, local disk work, are not
// delayed. The margin is far above a loaded machine's scheduling (1.4 s seen
// at a load of 31 on 8 cores, 2.8 s under ASan with eight copies at once)
// and still below the delay, which a call left on the UI thread adds whole.
TEST_F(PlayerScreen, WindowKeepsAnsweringWhileEveryCallWaitsForTheCamera) {
    constexpr std::chrono::milliseconds k_call_delay{5000};
    constexpr std::chrono::milliseconds k_largest_gap{4000};
    constexpr int k_slow_wait_ms = 120000;
    clock();
    auto* p = open_player();
    ASSERT_TRUE(started(p));
    std::weak_ptr<player_engine> engine = p->engine().shared_from_this();
#define QV_DELAY_CALL(fn)                                                          \
    if (std::string_view(#fn).find("sdk_local_record_") == std::string_view::npos) \
        sdk().set_delay(#fn, k_call_delay);
    QV_SDK_CALLS(QV_DELAY_CALL)
#undef QV_DELAY_CALL
    ui_watchdog watchdog;

    auto* speak = find<QPushButton>("btnSpeak");
    watchdog.step("talk press");
    QTest::mousePress(speak, Qt::LeftButton);
    QCoreApplication::processEvents();
    clock().advance(std::chrono::milliseconds(1000));  // held: the talk opens
    ASSERT_TRUE(wait_until([&] { return sdk().count("sdk_talk_open") == 1; }, k_slow_wait_ms));
    watchdog.step("record");
    ASSERT_TRUE(click_when_ready("btnRecord"));
    watchdog.step("connection type");
    ASSERT_TRUE(click("btnConnectType"));
    watchdog.step("arm");
    ASSERT_TRUE(click_when_ready("btnDefense"));
    watchdog.step("steer");
    QTest::mouseClick(p->paintView(), Qt::LeftButton, {}, QPoint(5, 5));
    watchdog.step("talk release and press again");
    QTest::mouseRelease(speak, Qt::LeftButton);
    QTest::mousePress(speak, Qt::LeftButton);  // again, while the open waits
    QTest::mouseRelease(speak, Qt::LeftButton);
    watchdog.step("waiting for the calls");
    ASSERT_TRUE(wait_until(
        [&] {
            return sdk().count("sdk_video_request_iframe") == 1 &&
                   sdk().count("sdk_talk_stop") == 1 &&
                   sdk().count("sdk_device_get_connect_type") == 1 &&
                   sdk().count("sdk_device_arm") == 1 && sdk().count("sdk_device_ptz_control") == 2;
        },
        k_slow_wait_ms));
    EXPECT_EQ(sdk().count("sdk_talk_open"), 1);
    watchdog.step("back");
    ASSERT_TRUE(click("btnGoBack"));
    ASSERT_TRUE(wait_until([&] { return nav()->stack().size() == 1; }));
    watchdog.step("screen deleted");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    watchdog.step("closing");
    // What is left runs on the queue; the window's part is done.
#define QV_UNDELAY_CALL(fn) sdk().set_delay(#fn, std::chrono::milliseconds(0));
    QV_SDK_CALLS(QV_UNDELAY_CALL)
#undef QV_UNDELAY_CALL
    ASSERT_TRUE(wait_until([&] { return engine.expired(); }, k_slow_wait_ms));
    EXPECT_EQ(sdk().count("sdk_device_logout"), 1);
    watchdog.step("end");
    EXPECT_LT(watchdog.largest_gap(), k_largest_gap) << "at: " << watchdog.largest_step();
}

// The screen goes while its display thread is inside the shop-patrol
// capture (the picture being converted): the capture, a child of the
// screen, is not reached after it has gone.
TEST_F(PlayerScreen, LeavingWhileThePatrolCaptureTakesAPictureIsSafe) {
    // How long the display thread is held for the screen to go; the screen's
    // going normally takes milliseconds, and a fixed screen waits for the
    // capture instead.
    constexpr auto k_hold = std::chrono::seconds(3);
    static QV_BITMAPINFOHEADER_EX header{};
    header.biSize = 40;
    header.biWidth = 16;
    header.biHeight = -16;
    header.biBitCount = 32;
    std::atomic<bool> in_capture{false}, capture_gone{false};
    sdk().hooks.sdk_bitmap_get_info_header = [&](sdk_bitmap_handle, void** out) {
        in_capture = true;
        const auto until = std::chrono::steady_clock::now() + k_hold;
        while (!capture_gone && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        *out = &header;
        return SDK_OK;
    };
    auto* p = open_player();
    ASSERT_TRUE(started(p));
    auto* capture = p->findChild<QVShopRoundCapture*>("shop_round_panel");
    ASSERT_TRUE(capture);
    QObject::connect(capture, &QObject::destroyed, [&] { capture_gone = true; });
    capture->shopRound();
    push_frames(1);
    ASSERT_TRUE(wait_until([&] { return in_capture.load(); }));
    finish(p);
    EXPECT_TRUE(capture_gone);
}
