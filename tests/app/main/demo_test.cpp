// The application as a user starts it: its first start writes the
// configuration, and the demo walk leaves a legible login screenshot.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include "app/platform/app_config.h"
#include "tests/app/support/screen_fixture.h"

namespace {

class Demo : public qv::test::ScreenFixture {};

TEST_F(Demo, DemoWalkSavesTheLoginScreenAndOneLinePerStep) {
    const QString dir = home() + "/screens";
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QV_APP_PROGRAM, {"--user", "demo", "--demo", dir});
    ASSERT_TRUE(app.waitForFinished(120000));
    const QString out = QString::fromUtf8(app.readAllStandardOutput());
    EXPECT_EQ(app.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("demo: 010 login")) << out.toStdString();
    QImage shot(dir + "/010-login.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 360);
    // The first start made the configuration with its defaults.
    EXPECT_TRUE(QFileInfo::exists(qv::plat::AppConfig::path()));
}

}  // namespace
