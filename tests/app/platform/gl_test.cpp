// The drawing view draws a picture with the renderer and reads it back.
//
// The GL driver's own threads can upset the leak tracer at exit on a loaded
// machine, so the drawing runs in a child process of this test with leak
// checking off (every other ASan check stays on); the parent checks that the
// child passed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "app/platform/yuv_gl_view.h"
#include "tests/app/support/screen_fixture.h"

namespace {

class GlView : public qv::test::ScreenFixture {};

// The child's part; skipped when run on its own.
TEST_F(GlView, ChildDrawsAndReadsBack) {
    if (qEnvironmentVariableIsEmpty("QV_GL_CHILD")) GTEST_SKIP() << "runs as the child";
    auto* view = new qv::plat::YuvGlView;
    auto* screen = show(new qv::plat::Screen);
    view->setParent(screen);
    view->setGeometry(0, 0, 64, 64);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    // Black before any picture.
    QImage empty = view->grabFramebuffer();
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(qGray(empty.pixel(32, 32)), 0);
    // A pure red picture (BT.601 limited range: Y 81, U 90, V 240).
    std::vector<uint8_t> y(16 * 16, 81), u(8 * 8, 90), v(8 * 8, 240);
    view->setPicture(y.data(), u.data(), v.data(), 16, 8, 8, 16, 16);
    ASSERT_TRUE(wait_until([&] { return view->hasPicture(); }));
    QCoreApplication::processEvents();
    const QImage red = view->grabFramebuffer();
    const QRgb c = red.pixel(32, 32);
    EXPECT_GT(qRed(c), 200) << qRed(c) << "," << qGreen(c) << "," << qBlue(c);
    EXPECT_LT(qGreen(c), 60);
    EXPECT_LT(qBlue(c), 60);
    // Back to black.
    view->clearPicture();
    QCoreApplication::processEvents();
    EXPECT_EQ(qGray(view->grabFramebuffer().pixel(32, 32)), 0);
}

TEST_F(GlView, DrawingInACheckedChildPasses) {
    if (!qEnvironmentVariableIsEmpty("QV_GL_CHILD")) GTEST_SKIP() << "the child";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QV_GL_CHILD", "1");
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=GlView.ChildDrawsAndReadsBack"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace
