// The drawing view both video screens use: a long run keeps its GL objects
// and memory flat, a view's GL objects go with it, a picture keeps its shape
// in a view of any other shape, and the touch grid still covers the whole
// view.
//
// The GL driver's own threads can upset the leak tracer at exit on a loaded
// machine, so everything that draws runs in a child process of this test
// with leak checking off (every other ASan check stays on) and a small
// quarantine, so that freed memory the allocator holds back does not read
// as growth; the parent checks that the child passed.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <vector>

#include "app/live/player/PaintingView.h"
#include "app/platform/yuv_gl_view.h"
#include "tests/app/support/screen_fixture.h"

namespace {

using qv::player::PaintingView;

bool in_child() {
    return !qEnvironmentVariableIsEmpty("QV_GL_CHILD");
}

// A solid picture of one colour, planes without padding.
struct solid_picture {
    std::vector<uint8_t> y, u, v;
    YUV_PICTURE p{};
    solid_picture(int w, int h, uint8_t Y, uint8_t U, uint8_t V)
        : y(static_cast<size_t>(w) * h, Y),
          u(static_cast<size_t>(w / 2) * (h / 2), U),
          v(static_cast<size_t>(w / 2) * (h / 2), V) {
        p.width = static_cast<uint32_t>(w);
        p.height = static_cast<uint32_t>(h);
        p.y_stride = static_cast<uint32_t>(w);
        p.u_stride = p.v_stride = static_cast<uint32_t>(w / 2);
        p.y = reinterpret_cast<char*>(y.data());
        p.u = reinterpret_cast<char*>(u.data());
        p.v = reinterpret_cast<char*>(v.data());
    }
};

// GL names handed out so far stay well below this in these runs; a leak of
// four names a frame passes it within the run.
constexpr GLuint k_names_probed = 8192;

// The OpenGL view the drawing view draws through; this X server has OpenGL.
qv::plat::YuvGlView* gl_of(PaintingView* view) {
    return view->findChild<qv::plat::YuvGlView*>();
}

// Textures, programs and shaders alive in the view's share group.
int gl_objects_alive(PaintingView* view) {
    gl_of(view)->makeCurrent();
    int alive = 0;
    for (GLuint name = 1; name < k_names_probed; ++name)
        alive +=
            (glIsTexture(name) ? 1 : 0) + (glIsProgram(name) ? 1 : 0) + (glIsShader(name) ? 1 : 0);
    gl_of(view)->doneCurrent();
    return alive;
}

long resident_kib() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Counts the paints of its OpenGL view. Counted as the paint event comes,
// the paint (paintGL) is done by the time the test's wait looks again.
class CountingView : public PaintingView {
public:
    int paints = 0;
    CountingView() {
        if (gl_of(this)) gl_of(this)->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return PaintingView::eventFilter(watched, event);
    }
};

class PaintingViewTest : public qv::test::ScreenFixture {
protected:
    // Hands the view the picture, as a display thread does, and waits until
    // the view has painted.
    bool paint_once(CountingView* view, const YUV_PICTURE& picture) {
        if (!gl_of(view)) {
            ADD_FAILURE() << "the view draws without OpenGL";
            return false;
        }
        const int before = view->paints;
        view->DisplayYUVdata(&picture);
        return wait_until([&] { return view->paints > before; });
    }
};

TEST_F(PaintingViewTest, ChildAThousandFramesAt720pKeepGlObjectsAndMemoryFlat) {
    if (!in_child()) GTEST_SKIP() << "runs as the child";
    // A window no larger than the view: what the X server is sent for every
    // frame is not what is measured here.
    auto* screen = show(new qv::plat::Screen, QSize(320, 240));
    auto* view = new CountingView;
    view->setParent(screen);
    view->setGeometry(0, 0, 320, 180);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    solid_picture picture(1280, 720, 81, 90, 240);

    constexpr int k_warm_frames = 100;
    constexpr int k_frames = 1000;
    // The allocator and the driver settle in the first frames; after that a
    // frame must not cost memory. A leak of the set-up (about 1.7 MB a frame)
    // would pass this many times over.
    constexpr long k_growth_allowed_kib = 48 * 1024;
    int warm_objects = 0;
    long warm_rss = 0;
    for (int frame = 1; frame <= k_frames; ++frame) {
        // A different picture every frame, as a stream gives.
        std::fill(picture.y.begin(), picture.y.end(), static_cast<uint8_t>(16 + frame % 200));
        ASSERT_TRUE(paint_once(view, picture.p)) << "frame " << frame;
        if (frame == k_warm_frames) {
            warm_objects = gl_objects_alive(view);
            warm_rss = resident_kib();
        }
    }
    const int objects = gl_objects_alive(view);
    const long rss = resident_kib();
    std::printf(
        "GL objects alive / resident set: %d / %ld KiB after %d frames, %d / %ld KiB "
        "after %d\n",
        warm_objects, warm_rss, k_warm_frames, objects, rss, k_frames);
    EXPECT_GT(warm_objects, 0);
    EXPECT_EQ(objects, warm_objects)
        << "GL objects after " << k_warm_frames << " frames: " << warm_objects << ", after "
        << k_frames << ": " << objects;
    EXPECT_LT(rss - warm_rss, k_growth_allowed_kib)
        << "resident set " << warm_rss << " KiB after " << k_warm_frames << " frames, " << rss
        << " KiB after " << k_frames;
}

TEST_F(PaintingViewTest, ChildAViewsGlObjectsGoWithIt) {
    if (!in_child()) GTEST_SKIP() << "runs as the child";
    auto* screen = show(new qv::plat::Screen);
    solid_picture picture(64, 36, 81, 90, 240);
    auto* first = new CountingView;
    first->setParent(screen);
    first->setGeometry(0, 0, 64, 36);
    first->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(paint_once(first, picture.p));
    const int alone = gl_objects_alive(first);

    // A second view in the same window shares the first one's objects'
    // name space, so the first can see what the second leaves behind.
    auto* second = new CountingView;
    second->setParent(screen);
    second->setGeometry(0, 100, 64, 36);
    second->show();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(paint_once(second, picture.p));
    const int both = gl_objects_alive(first);
    EXPECT_GT(both, alone);
    delete second;
    QCoreApplication::processEvents();
    EXPECT_EQ(gl_objects_alive(first), alone);
    // The first view still draws.
    ASSERT_TRUE(paint_once(first, picture.p));
    const QRgb c = gl_of(first)->grabFramebuffer().pixel(32, 18);
    EXPECT_GT(qRed(c), 200);
}

// The colour at a point of the view's framebuffer, as the user sees it.
struct shape_case {
    const char* name;
    QSize view;
    QSize picture;
    std::vector<QPoint> black;  // in the bars
    std::vector<QPoint> red;    // in the picture
};

TEST_F(PaintingViewTest, ChildAPictureKeepsItsShapeBetweenBlackBars) {
    if (!in_child()) GTEST_SKIP() << "runs as the child";
    const shape_case cases[] = {
        // 16:9 in a portrait view: a 101-row band in the middle of 320.
        {"wide picture, portrait view",
         {180, 320},
         {1280, 720},
         {{90, 5}, {90, 100}, {90, 220}, {90, 315}},
         {{90, 160}, {2, 115}, {177, 205}}},
        // 4:3 in a wide view: a 133-column band in the middle of 400.
        {"4:3 picture, wide view",
         {400, 100},
         {640, 480},
         {{5, 50}, {125, 50}, {275, 50}, {395, 50}},
         {{200, 50}, {140, 2}, {260, 97}}},
        // The same shape fills the view.
        {"same shape", {320, 180}, {1280, 720}, {}, {{1, 1}, {318, 178}, {160, 90}}},
    };
    auto* screen = show(new qv::plat::Screen);
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* view = new CountingView;
        view->setParent(screen);
        view->setGeometry(QRect(QPoint(0, 0), c.view));
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        solid_picture picture(c.picture.width(), c.picture.height(), 81, 90, 240);
        ASSERT_TRUE(paint_once(view, picture.p));
        const QImage shot = gl_of(view)->grabFramebuffer();
        ASSERT_EQ(shot.size(), c.view * view->devicePixelRatioF());
        for (QPoint p : c.black) EXPECT_EQ(qGray(shot.pixel(p)), 0) << p.x() << "," << p.y();
        for (QPoint p : c.red) {
            const QRgb px = shot.pixel(p);
            EXPECT_GT(qRed(px), 200) << p.x() << "," << p.y();
            EXPECT_LT(qGreen(px), 60) << p.x() << "," << p.y();
        }
        delete view;
    }
}

// The grid of touch areas covers the whole view, black bars included: a
// touch in the top bar's right end steers right and up.
class RecordingDelegate : public qv::player::QVVideoPlayerDelegate {
public:
    std::vector<long> areas;
    int central = 0;
    void touchArea(long area) override { areas.push_back(area); }
    void touchCentralArea() override { ++central; }
};

TEST_F(PaintingViewTest, ChildTheTouchGridCoversTheBars) {
    if (!in_child()) GTEST_SKIP() << "runs as the child";
    auto* screen = show(new qv::plat::Screen);
    auto* view = new CountingView;
    RecordingDelegate delegate;
    view->setVideoPlayerDelegate(&delegate);
    view->setParent(screen);
    view->setGeometry(0, 0, 180, 320);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    solid_picture picture(1280, 720, 81, 90, 240);
    ASSERT_TRUE(paint_once(view, picture.p));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(175, 5));  // top bar, right
    EXPECT_EQ(delegate.areas, (std::vector<long>{4, 1}));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 315));  // bottom bar, left
    EXPECT_EQ(delegate.areas, (std::vector<long>{4, 1, 2, 3}));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(90, 160));
    EXPECT_EQ(delegate.central, 1);
    view->setVideoPlayerDelegate(nullptr);
}

TEST(FittedPictureRect, PlacesThePictureAtItsShapeInTheMiddle) {
    struct fit_case {
        int area_w, area_h, pic_w, pic_h;
        QRect want;
    };
    const fit_case cases[] = {
        {540, 900, 1280, 720, QRect(0, 298, 540, 304)},   // letterbox
        {900, 540, 640, 480, QRect(90, 0, 720, 540)},     // pillarbox
        {1280, 720, 1920, 1080, QRect(0, 0, 1280, 720)},  // same shape
        {1, 1000, 1280, 720, QRect(0, 499, 1, 1)},        // never below one pixel
        {0, 100, 1280, 720, QRect()},                     // nothing to draw in
        {100, 100, 0, 720, QRect()},                      // no picture
        {65535, 3, 3, 65535, QRect(32767, 0, 1, 3)},      // no overflow
    };
    for (const fit_case& c : cases)
        EXPECT_EQ(qv::plat::fitted_picture_rect(c.area_w, c.area_h, c.pic_w, c.pic_h), c.want)
            << c.area_w << "x" << c.area_h << " <- " << c.pic_w << "x" << c.pic_h;
}

TEST_F(PaintingViewTest, DrawingInACheckedChildPasses) {
    if (in_child()) GTEST_SKIP() << "the child";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QV_GL_CHILD", "1");
    // The renderer links its program again before every frame; as in the
    // application, the driver's shader cache (in the test's own temporary
    // home) saves compiling it a thousand times over.
    env.remove("MESA_SHADER_CACHE_DISABLE");
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0:quarantine_size_mb=8");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=PaintingViewTest.Child*"});
    // Generous: a thousand frames on a loaded machine under ASan.
    ASSERT_TRUE(child.waitForFinished(600000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 4 tests")) << out.toStdString();
}

}  // namespace
