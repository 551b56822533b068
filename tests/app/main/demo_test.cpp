// The application as a user starts it, against the simulated platform: its
// first start writes the configuration, and the demo walk signs in and leaves
// a legible login screenshot, one printed line per step.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include "app/platform/app_config.h"
#include "tests/app/support/screen_fixture.h"

namespace {

// Starting the peers and the application on a loaded machine.
constexpr int k_start_ms = 60000;
constexpr int k_walk_ms = 240000;

class Demo : public qv::test::ScreenFixture {};

TEST_F(Demo, DemoWalkSignsInAndSavesOneScreenshotPerStep) {
    QProcess stage;
    stage.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    stage.start(QV_STAGE_PROGRAM, {qv::plat::AppConfig::path()});
    QString staged;
    ASSERT_TRUE(wait_until(
        [&] {
            staged += QString::fromUtf8(stage.readAllStandardOutput());
            return staged.contains("stage: ready") || stage.state() == QProcess::NotRunning;
        },
        k_start_ms));
    ASSERT_TRUE(staged.contains("stage: ready")) << staged.toStdString();
    EXPECT_GT(qv::plat::AppConfig::load().service_port, 0);

    const QString dir = home() + "/screens";
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QV_APP_PROGRAM, {"--user", "demo", "--password", "secret", "--demo", dir});
    ASSERT_TRUE(app.waitForFinished(k_walk_ms));
    const QString out = QString::fromUtf8(app.readAllStandardOutput());
    EXPECT_EQ(app.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("demo: 010 login")) << out.toStdString();
    EXPECT_TRUE(out.contains("demo: 020 sign-in                  ok")) << out.toStdString();
    EXPECT_TRUE(out.contains("4 device(s)")) << out.toStdString();
    QImage shot(dir + "/010-login.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 360);
    EXPECT_FALSE(QImage(dir + "/020-sign-in.png").isNull());
    stage.closeWriteChannel();  // the stage ends when its input closes
    EXPECT_TRUE(stage.waitForFinished(k_start_ms));
}

}  // namespace
