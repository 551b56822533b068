// The live player against the real SDK and the simulated camera on
// loopback, as a local-network camera (the built-in guest login): the
// camera's video drawn by the GL view, its sound played into SDL's disk
// driver, talk from the microphone file, pan-tilt-zoom from the touch grid,
// arming, a snapshot, a recording that plays back, and the retry and alert
// when the camera vanishes.

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "app/live/player/PaintingView.h"
#include "app/live/player/QVPlayerViewController.h"
#include "app/live/player/player_engine.h"
#include "app/platform/app_paths.h"
#include "app/platform/screen.h"
#include "app/platform/yuv_gl_view.h"
#include "clip_pictures.h"
#include "device_proxy/support/h264_file.h"
#include "e2e/road_bench.h"
#include "net/support/device_peer.h"
#include "sdk/sdk.h"
#include "tests/app/support/process_threads.h"
#include "tests/app/support/screen_fixture_base.h"
#include "tests/support/packed_value.h"

using namespace qv::player;
using qv::test::mean_difference;

namespace {

constexpr int k_clip_frames = 12;
constexpr int k_clip_width = 160;
constexpr int k_clip_height = 120;

// Device information with channel 0 sending audio type 0 (8-bit PCM), which
// the player decodes.
const char* const k_devinfo =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><DevName>Sim Camera</DevName>"
    "<DevType>IPC</DevType><SN>SIM0001</SN><TotalChannel>1</TotalChannel>"
    "<AlarmInCount>1</AlarmInCount><AlarmOutCount>1</AlarmOutCount><Sensor>0</Sensor>"
    "<AudioMix>0</AudioMix><Channel0><Video Support=\"1\" Name=\"front\" /><Audio Support=\"1\" "
    "Type=\"0\" Sample=\"8000\" AudioChannel=\"1\" /><Talk Support=\"1\" /><Ptz Support=\"1\" />"
    "<Channel Name=\"door\" /></Channel0></Message>";

// The largest colour step (summed over red, green and blue) between
// columns two apart that a smooth picture shows at half its rows: its ramps
// step by some 25 there, while a byte of chroma wrapping round to the far
// end of its range steps by more than 250.
constexpr int k_smooth_column_step = 60;

// The strongest colour step between columns two apart that at least half
// the rows share, and the column where it is. The edges of the clip's
// diagonal stripes cross any column in a few rows only; a band of other
// colours is an edge down the whole picture.
struct column_edge {
    int step = 0;
    int x = -1;
};
column_edge strongest_column_edge(const QImage& image) {
    constexpr int k_apart = 2;
    column_edge strongest;
    std::vector<int> steps(static_cast<size_t>(image.height()));
    for (int x = 0; x + k_apart < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb p = image.pixel(x, y), q = image.pixel(x + k_apart, y);
            steps[static_cast<size_t>(y)] = std::abs(qRed(p) - qRed(q)) +
                                            std::abs(qGreen(p) - qGreen(q)) +
                                            std::abs(qBlue(p) - qBlue(q));
        }
        auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
        std::nth_element(steps.begin(), middle, steps.end());
        if (*middle > strongest.step) strongest = {*middle, x};
    }
    return strongest;
}

// Frames of a local playback, to the end of the file (a frame of all zeros).
// The picture the player's view draws, without its black bars, at size (the
// picture's own), to compare with what the camera sent; null when the view
// has no picture area.
QImage picture_as_shown(QVPlayerViewController& player, const QSize& size) {
    auto* gl = player.paintView()->findChild<qv::plat::YuvGlView*>();
    if (!gl) return {};
    const QImage frame = gl->grabFramebuffer();
    const QRect area =
        qv::plat::fitted_picture_rect(frame.width(), frame.height(), size.width(), size.height());
    if (area.isEmpty()) return {};
    return frame.copy(area)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

struct played_frames {
    std::mutex m;
    std::condition_variable cv;
    int frames = 0;
    bool ended = false;
    static void on_frame(void* user, _PLAYBACK_FRAME* f) {
        auto* self = static_cast<played_frames*>(user);
        std::lock_guard lock(self->m);
        if (f->length == 0 && f->kind == 0)
            self->ended = true;
        else
            ++self->frames;
        self->cv.notify_all();
    }
    bool wait_end() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return ended; });
    }
};

class PlayerEndToEnd : public qv::test::ScreenFixtureBase {
protected:
    void SetUp() override {
        ScreenFixtureBase::SetUp();
        // Sound goes to files: the camera's sound out, the microphone in.
        out_file_ = home() + "/speaker.raw";
        in_file_ = home() + "/microphone.raw";
        QFile mic(in_file_);
        ASSERT_TRUE(mic.open(QIODevice::WriteOnly));
        QByteArray tone(8000 * 2 * 4, 0);  // four seconds of a square wave
        for (int i = 0; i < tone.size(); i += 2) tone[i + 1] = (i / 40) % 2 ? 0x20 : char(0xE0);
        mic.write(tone);
        mic.close();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out_file_.toUtf8().constData(), 1);
        setenv("SDL_DISKAUDIOFILEIN", in_file_.toUtf8().constData(), 1);
        ASSERT_EQ(sdk_init(), SDK_OK);
        ASSERT_TRUE(clip_.make(k_clip_frames, k_clip_frames, k_clip_width, k_clip_height));
    }

    std::unique_ptr<session_test::device_peer> start_camera(std::vector<std::string> extra = {}) {
        return start_camera_with(clip_, k_clip_frames, std::move(extra));
    }
    std::unique_ptr<session_test::device_peer> start_camera_with(
        const session_test::h264_file& clip, int frames, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--proto",        "2",
                                      "--user",         "guest",
                                      "--password",     "",
                                      "--video-file",   clip.path(),
                                      "--frames",       std::to_string(frames),
                                      "--devinfo-body", k_devinfo};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<session_test::device_peer>(args);
    }

    // The first player shows the window; later ones go on its navigation.
    QVPlayerViewController* open_player(uint16_t port) {
        if (nav() == nullptr) show(new qv::plat::Screen, {900, 560});
        player_environment env;
        env.local_video_dir = [this] { return home() + "/LocalVideoFile"; };
        QDir().mkpath(home() + "/LocalVideoFile");
        auto* player = new QVPlayerViewController(env);
        const lan_device_entry entry{"SIM0001", "127.0.0.1", QString::number(port), "门口", 1, ""};
        player->setVideoByLanArray(entry);
        player->setLanTotalArray({entry});
        player->setChannelID(0);
        nav()->push(player, false);
        return player;
    }

    void finish(QVPlayerViewController* p) {
        std::weak_ptr<player_engine> engine = p->engine().shared_from_this();
        if (nav()->top() == p) nav()->pop(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(wait_until([&] { return engine.expired(); }));
    }

    session_test::h264_file clip_;
    QString out_file_, in_file_;
};

}  // namespace

TEST_F(PlayerEndToEnd, PlaysTheCameraAndItsControlsReachIt) {
    auto camera = start_camera();
    ASSERT_TRUE(camera->started()) << camera->error();
    auto* p = open_player(camera->port());

    // Video: every frame of the clip is drawn; the picture on screen is the
    // clip's last picture.
    ASSERT_TRUE(wait_until([&] { return p->paintView()->pictures() >= k_clip_frames; }));
    ASSERT_TRUE(wait_until([&] {
        auto* b = find<QPushButton>("btnListen");
        return b && b->isEnabled();
    }));
    QTest::qWait(200);  // the last repaint
    const QImage expected = qv::test::clip_picture(clip_);
    ASSERT_FALSE(expected.isNull());
    // The picture keeps its shape between black bars: only its own area is
    // compared.
    const QImage shown = picture_as_shown(*p, expected.size());
    ASSERT_FALSE(shown.isNull());
    screenshot(home() + "/e2e.png");
    EXPECT_LT(mean_difference(shown, expected), 20.0);
    // A blank picture would be far off.
    EXPECT_GT(mean_difference(QImage(expected.size(), QImage::Format_RGB32), expected), 20.0);

    // Listening: the camera's sound reaches the speaker file.
    ASSERT_TRUE(click("btnListen"));
    ASSERT_TRUE(wait_until([&] {
        return find<QPushButton>("btnListen")->property("image").toString() ==
               "play page_button_listen in.png";
    }));
    ASSERT_TRUE(camera->send_line("audio 50"));
    ASSERT_TRUE(wait_until([&] {
        QFile f(out_file_);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QByteArray pcm = f.readAll();
        // The camera's 0xd5 bytes decode to samples of high byte 0xd5.
        return pcm.count(char(0xd5)) >= 400;
    })) << QFile(out_file_).size()
        << " bytes; camera audio frames sent: " << camera->lines("sent").size();
    // Enabled again once the listening has started.
    ASSERT_TRUE(click_when_ready("btnListen"));
    ASSERT_TRUE(wait_until([&] { return !p->engine().listening(); }));

    // Talk: held past a second, the microphone's sound goes up.
    auto* speak = find<QPushButton>("btnSpeak");
    ASSERT_TRUE(speak && speak->isEnabled());
    QTest::mousePress(speak, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return int(camera->received(0x0301).size()) >= 1; }));
    ASSERT_TRUE(wait_until([&] { return int(camera->received(0x0302).size()) >= 5; }));
    QTest::mouseRelease(speak, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return speak->isEnabled(); }));

    // Pan-tilt-zoom from the touch grid: the bottom-left corner sends two.
    const int ptz_before = static_cast<int>(camera->received(0x0401).size());
    QTest::mouseClick(p->paintView(), Qt::LeftButton, {}, QPoint(5, p->paintView()->height() - 5));
    ASSERT_TRUE(wait_until([&] { return int(camera->received(0x0401).size()) >= ptz_before + 2; }));

    // Arming and disarming: the camera's areas start armed.
    EXPECT_TRUE(p->engine().armed());
    ASSERT_TRUE(click("btnDefense"));
    ASSERT_TRUE(wait_for_toast(QStringLiteral("撤防成功")));
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("btnDefense")->isEnabled(); }));
    EXPECT_EQ(find<QPushButton>("btnDefense")->text(), QStringLiteral("布防"));
    ASSERT_TRUE(click("btnDefense"));
    ASSERT_TRUE(wait_for_toast(QStringLiteral("布防成功")));
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("btnDefense")->isEnabled(); }));
    EXPECT_EQ(camera->received(0x1201).size() + camera->received(0x1202).size(), 2u);

    // Recording, with frames the camera sends meanwhile; then a snapshot.
    ASSERT_TRUE(click("btnRecord"));
    ASSERT_TRUE(p->engine().recording());
    ASSERT_TRUE(camera->send_line("video 12"));
    ASSERT_TRUE(wait_until([&] { return p->paintView()->pictures() >= 2 * k_clip_frames; }));
    ASSERT_TRUE(click("btnSnapshot"));
    ASSERT_TRUE(camera->send_line("video 2"));
    ASSERT_TRUE(wait_until(
        [&] { return !QDir(qv::plat::album_dir()).entryList({"*.png"}, QDir::Files).isEmpty(); }));
    ASSERT_TRUE(click("btnRecord"));
    ASSERT_FALSE(p->engine().recording());

    const QStringList files = QDir(home() + "/LocalVideoFile").entryList({"*.qvv"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    _LOCAL_RECORD_PARAM record{};
    const QByteArray path = (home() + "/LocalVideoFile/" + files.first()).toUtf8();
    std::memcpy(record.file_name, path.constData(), path.size());
    sdk_local_playback_handle playback = nullptr;
    ASSERT_EQ(sdk_local_playback_open(&record, &playback, PLAYBACK_MODE_PUSH), SDK_OK);
    EXPECT_EQ(qv_test::val(record.video_width), 640u);  // as the camera's stream reply said
    played_frames played;
    ASSERT_EQ(sdk_local_playback_set_receiver(playback, &played_frames::on_frame, &played), SDK_OK);
    ASSERT_EQ(sdk_local_playback_start(playback), SDK_OK);
    EXPECT_TRUE(played.wait_end());
    sdk_local_playback_close(playback);
    EXPECT_GE(played.frames, k_clip_frames);
    finish(p);
}

// While the view plays, its display thread is there under its own name, for
// top and a debugger to tell it apart (Linux refuses a name longer than 15
// characters, and the thread then keeps the process's).
TEST_F(PlayerEndToEnd, TheDisplayThreadGoesByItsName) {
    auto camera = start_camera();
    ASSERT_TRUE(camera->started()) << camera->error();
    auto* p = open_player(camera->port());
    ASSERT_TRUE(wait_until([&] { return p->paintView()->pictures() >= 1; }));
    const auto threads = qv::test::process_threads();
    QStringList names;
    for (const auto& [id, t] : threads) names << t.name;
    EXPECT_TRUE(names.contains(QString::fromLatin1(k_display_thread_name)))
        << names.join(", ").toStdString();
    finish(p);
}

// The simulated camera's own clip (the one the demo's cameras stream, a
// second of frames) at picture sizes whose coded size is the picture's and
// is not: its last picture, whose colours have moved furthest, reaches the
// screen as the camera sent it to the picture's right edge, with no band of
// other colours down it.
TEST_F(PlayerEndToEnd, CameraClipIsDrawnInItsOwnColoursToTheRightEdge) {
    const struct {
        int width, height;
    } sizes[] = {{road::k_clip_width, road::k_clip_height}, {328, 184}, {1280, 720}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        session_test::h264_file clip;
        ASSERT_TRUE(clip.make(road::k_clip_frames, road::k_clip_gop, size.width, size.height));
        auto camera = start_camera_with(clip, road::k_clip_frames);
        ASSERT_TRUE(camera->started()) << camera->error();
        auto* p = open_player(camera->port());
        ASSERT_TRUE(wait_until([&] { return p->paintView()->pictures() >= road::k_clip_frames; }));
        QTest::qWait(200);  // the last repaint
        const QImage expected = qv::test::clip_picture(clip);
        ASSERT_EQ(expected.size(), QSize(size.width, size.height));
        const QImage shown = picture_as_shown(*p, expected.size());
        ASSERT_FALSE(shown.isNull());
        // The right quarter shows what the camera sent there.
        const QRect right(expected.width() * 3 / 4, 0, expected.width() / 4, expected.height());
        EXPECT_LT(mean_difference(shown.copy(right), expected.copy(right)), 20.0);
        // Colours change smoothly across the whole width.
        const column_edge edge = strongest_column_edge(shown);
        EXPECT_LT(edge.step, k_smooth_column_step)
            << "a colour edge down the picture at x " << edge.x;
        finish(p);
    }
}

TEST_F(PlayerEndToEnd, CameraThatVanishesIsRetriedThenReported) {
    auto camera = start_camera();
    ASSERT_TRUE(camera->started()) << camera->error();
    const uint16_t port = camera->port();
    auto* p = open_player(port);
    ASSERT_TRUE(wait_until([&] { return p->paintView()->pictures() >= 1; }));
    camera.reset();  // the camera goes away
    // The stream switch reconnects: the login fails, is retried once without
    // a word, then the alert asks.
    ASSERT_TRUE(wait_until([&] { return find<QPushButton>("btnSwitchStream")->isEnabled(); }));
    ASSERT_TRUE(click("btnSwitchStream"));
    ASSERT_TRUE(wait_until([&] { return find<QWidget>("QVAlertView") != nullptr; }, 60000));
    EXPECT_EQ(text("AlertTitel"), QStringLiteral("网络异常!"));
    EXPECT_EQ(text("btnOk"), QStringLiteral("重新连接"));
    ASSERT_TRUE(click("btnCancel"));  // 取消
    ASSERT_TRUE(wait_until([&] { return nav()->stack().size() == 1; }));
    finish(p);
}

TEST_F(PlayerEndToEnd, BackgroundClosesOnceAndAReturnPlaysAgain) {
    auto camera = start_camera();
    ASSERT_TRUE(camera->started()) << camera->error();
    auto* p = open_player(camera->port());
    ASSERT_TRUE(wait_until([&] { return p->paintView()->pictures() >= 1; }));
    std::weak_ptr<player_engine> engine = p->engine().shared_from_this();
    p->PlayerStopBackground();
    p->PlayerStopBackground();
    ASSERT_TRUE(wait_until([&] { return nav()->stack().size() == 1; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(wait_until([&] { return engine.expired(); }));
    // One session, closed once: the camera saw its connection end.
    ASSERT_TRUE(wait_until([&] { return camera->count("eof") >= 1; }));
    const int video_requests = static_cast<int>(camera->received(0x0101).size());
    EXPECT_EQ(video_requests, 1);

    // Back in the application, the camera is opened again.
    auto* again = new QVPlayerViewController;
    const lan_device_entry entry{"SIM0001", "127.0.0.1", QString::number(camera->port()),
                                 "门口",    1,           ""};
    again->setVideoByLanArray(entry);
    nav()->push(again, false);
    ASSERT_TRUE(wait_until([&] { return again->paintView()->pictures() >= 1; }));
    EXPECT_EQ(camera->received(0x0101).size(), 2u);
    finish(again);
}
